#pragma once
// The interface between the Marquardt step routines of the numerical core and the
// isotope-pattern models of the annotation. A model computes, for a parameter vector,
// the model value at every point of its segment and the derivatives of each value with
// respect to the nonlinear parameters; the linear amplitude it solves itself and writes
// back into the parameter vector.

namespace VEXA::QUOR {

// The record through which a model is called.
struct NLFITPAR {
    // Parameter vector: read, and partly written (the linear parameters) by the model.
    double* parameters = nullptr;
    // One model value per data point, written by the model.
    double* values = nullptr;
    // Point-major derivatives, numberOfParameters entries per point: entry
    // numberOfParameters * j + k is d value_j / d parameter_k. Written by the model.
    double* derivatives = nullptr;
    // Number of derivative columns (2 or 3); set by the caller.
    int numberOfParameters = 0;
};

// Abstract peak-pattern model. An implementation must write both buffers for all of its
// points on every call. Two-parameter models also write parameters[2] and parameters[3]
// (the latter being their linear amplitude) and deliver the derivatives without the
// factor parameters[3] / parameters[1], which the caller applies.
class CGaussPattern {
public:
    virtual ~CGaussPattern() = default;
    virtual void ValuesDerivatives(NLFITPAR* fit) = 0;
};

} // namespace VEXA::QUOR
