#pragma once
// Error functions of the toolbox. The peak shapes need erf and erfc to full double
// precision, and the exponentially modified Gaussian needs the scaled complement
// exp(x^2)*erfc(x), because the plain product underflows to 0*inf once x passes about
// 26 (and loses every digit long before that when written as exp(x^2)*(1 - erf(x))).

namespace VEXA::QUOR {

double myerf(double x);
double myerfc(double x);
// exp(x*x) * erfc(x), accurate for every x; +inf once it overflows (x below about -26.6).
double myerfcx(double x);

} // namespace VEXA::QUOR
