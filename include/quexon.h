/* Quexon Toolkit: the whole public interface. Compiles as C99 and as C++. */
#ifndef QUEXON_H
#define QUEXON_H

#include "quexon/application.h"
#include "quexon/attributes.h"
#include "quexon/base.h"
#include "quexon/callbacks.h"
#include "quexon/codecs.h"
#include "quexon/config.h"
#include "quexon/config_keys.h"
#include "quexon/dicomdir.h"
#include "quexon/dictionary.h"
#include "quexon/fault.h"
#include "quexon/files.h"
#include "quexon/library.h"
#include "quexon/log.h"
#include "quexon/memory.h"
#include "quexon/messages.h"
#include "quexon/pixel_data.h"
#include "quexon/private_values.h"
#include "quexon/records.h"
#include "quexon/services.h"
#include "quexon/status.h"
#include "quexon/streams.h"
#include "quexon/tags.h"
#include "quexon/transfer_syntax.h"
#include "quexon/validation.h"
#include "quexon/values.h"
#include "quexon/vr.h"

#endif
