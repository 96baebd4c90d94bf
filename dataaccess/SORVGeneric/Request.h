#pragma once
// The request interface belongs to the numerical toolbox; the data access hands it on.
#include "toolbox/numerics/Request.h"
