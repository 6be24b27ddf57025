/* Quexon Toolkit: the whole public interface. Compiles as C99 and as C++. */
#ifndef QUEXON_H
#define QUEXON_H

#include "quexon/base.h"
#include "quexon/status.h"
#include "quexon/tags.h"
#include "quexon/vr.h"

#endif
