#pragma once
// Asked by a long-running toolbox algorithm whether it may go on.

namespace VEXA::QUOR {

class IRequest {
public:
    virtual ~IRequest() = default;
    virtual bool RequestIsOK() = 0;
};

} // namespace VEXA::QUOR
