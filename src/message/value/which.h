#pragma once

namespace quexon {

/// The two forms of every value call: start over, or go on.
enum class Which : bool { First, Next };

}  // namespace quexon
