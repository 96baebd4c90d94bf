#include "toolbox/numerics/QUORError.h"

namespace VEXA::QUOR {

void CQUORError::Log(int /*level*/, const char* /*format*/, ...) {}

} // namespace VEXA::QUOR
