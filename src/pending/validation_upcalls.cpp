#include "message/upcalls.h"

namespace quexon {

struct Condition {};

const Condition& QXI_GetValidateFunction(std::string_view) {
  static const Condition cannotTell;
  return cannotTell;
}

}  // namespace quexon
