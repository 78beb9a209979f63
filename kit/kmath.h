// The kit's own elementary functions. The pictures, meshes and samples the kit
// keeps must be the same bytes on every compiler and machine, and the C
// library's sin, exp or pow are not: their last bits vary between library
// versions, between a library's code paths for different processors, and
// with what a compiler folds at build time. These are written in plain
// double operations (argument reduction, then polynomials), so every IEEE
// machine gives the same results; they are accurate to a few units in the
// last place. Each has the shape of its std:: namesake (a float argument
// gives a float result, an integer one a double), so that kit code swaps
// `std::sin(` for `kmath::sin(` and nothing else. sqrt, fabs, floor, fmod and
// the other functions that IEEE arithmetic fixes exactly stay with std::.
#pragma once

#include <concepts>

namespace kmath {

double sin(double x);
double cos(double x);
double tan(double x);
double atan(double x);
double atan2(double y, double x);
double asin(double x);
double acos(double x);
double exp(double x);
double exp2(double x);
double expm1(double x);
double log(double x);
double log2(double x);
double log10(double x);
double log1p(double x);
double pow(double x, double y);
double hypot(double x, double y);
double sinh(double x);
double cosh(double x);
double tanh(double x);
double cbrt(double x);

// Float forms: the double result rounded once to float.
inline float sin(float x) { return float(sin(double(x))); }
inline float cos(float x) { return float(cos(double(x))); }
inline float tan(float x) { return float(tan(double(x))); }
inline float atan(float x) { return float(atan(double(x))); }
inline float atan2(float y, float x) { return float(atan2(double(y), double(x))); }
inline float asin(float x) { return float(asin(double(x))); }
inline float acos(float x) { return float(acos(double(x))); }
inline float exp(float x) { return float(exp(double(x))); }
inline float exp2(float x) { return float(exp2(double(x))); }
inline float expm1(float x) { return float(expm1(double(x))); }
inline float log(float x) { return float(log(double(x))); }
inline float log2(float x) { return float(log2(double(x))); }
inline float log10(float x) { return float(log10(double(x))); }
inline float log1p(float x) { return float(log1p(double(x))); }
inline float pow(float x, float y) { return float(pow(double(x), double(y))); }
inline float hypot(float x, float y) { return float(hypot(double(x), double(y))); }
inline float sinh(float x) { return float(sinh(double(x))); }
inline float cosh(float x) { return float(cosh(double(x))); }
inline float tanh(float x) { return float(tanh(double(x))); }
inline float cbrt(float x) { return float(cbrt(double(x))); }

// Integer arguments are taken as double, as std:: does.
template <std::integral I> double sin(I x) { return sin(double(x)); }
template <std::integral I> double cos(I x) { return cos(double(x)); }
template <std::integral I> double exp(I x) { return exp(double(x)); }
template <std::integral I> double log(I x) { return log(double(x)); }
template <std::integral I> double log2(I x) { return log2(double(x)); }
template <std::integral I> double log10(I x) { return log10(double(x)); }
template <std::integral I> double exp2(I x) { return exp2(double(x)); }

// Two arguments of different arithmetic types meet in double, as in std::.
template <typename T>
concept Arithmetic = std::integral<T> || std::floating_point<T>;
template <typename A, typename B>
concept Mixed = Arithmetic<A> && Arithmetic<B> && !(std::same_as<A, B> && std::floating_point<A>);
template <typename A, typename B>
requires Mixed<A, B>
double pow(A x, B y) { return pow(double(x), double(y)); }
template <typename A, typename B>
requires Mixed<A, B>
double atan2(A y, B x) { return atan2(double(y), double(x)); }
template <typename A, typename B>
requires Mixed<A, B>
double hypot(A x, B y) { return hypot(double(x), double(y)); }

} // namespace kmath
