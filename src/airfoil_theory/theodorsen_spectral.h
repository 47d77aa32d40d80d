// Real periodic functions sampled on the circle grid phi_j = 2*pi*j/n
// (j = 0..n-1, 2*pi not repeated): conjugate function, its inverse, a
// harmonic low-pass filter, the spectral derivative, real Fourier
// coefficients, and the twenty-point conjugate formula of Theodorsen and
// Garrick's Appendix I.
//
// Everything except the twenty-point formula goes through the discrete
// Fourier transform below; the cotangent integral
//   eps(phi') = -(1/2pi) * integral psi(phi) cot((phi - phi')/2) dphi
// is never evaluated by quadrature.
#pragma once

#include <Eigen/Core>
#include <array>
#include <complex>
#include <optional>
#include <vector>

namespace halvane::theodorsen {

using Samples = Eigen::ArrayXd;
using ComplexSamples = Eigen::ArrayXcd;

// The circle grid phi_j = (2*pi*j)/n, j = 0..n-1.
Samples circle_grid(int n);

// Largest sample; NaN as soon as one sample is NaN.
double nan_max(const Samples& v);

// Unscaled discrete Fourier transform of complex samples: forward
// F_k = sum_j f_j e^(-2 pi i jk/n), inverse with e^(+2 pi i jk/n).
std::vector<std::complex<double>> complex_fft(const std::vector<std::complex<double>>& in, bool inverse);

// One-sided spectrum without scale factor: F_k = sum_j f_j e^(-2 pi i jk/n)
// for k = 0..floor(n/2).
ComplexSamples real_fft(const Samples& f);

// Real inverse of a one-sided spectrum G_0..G_floor(n/2) for length n:
// g_j = (1/n) sum_{k=0}^{n-1} G_k e^(2 pi i jk/n) with G_{n-k} = conj(G_k).
// The imaginary parts of G_0 and (for even n) G_{n/2} do not enter.
Samples inverse_real_fft(const ComplexSamples& spectrum, Eigen::Index n);

// Conjugate function (eq. 13): cos k phi -> sin k phi, sin k phi -> -cos k phi;
// the mean and (for even n) the alternating Nyquist term are dropped, so the
// result has mean zero. Linear and invariant under cyclic shifts.
Samples conjugate(const Samples& f);

// Keeps the mean and harmonics 1..n_harmonics. Without truncation (nullopt,
// or a value not above 0) the samples come back untouched.
Samples lowpass(const Samples& f, std::optional<int> n_harmonics);

// -conjugate(g): psi - psi0 from eps (first term of eq. 14).
Samples inverse_conjugate(const Samples& g);

// df/dphi on the grid; the Nyquist term of an even n gives nothing.
Samples spectral_derivative(const Samples& f);

// f = a0 + sum_{k>=1} (a_k cos k phi + b_k sin k phi); entry k-1 of a and b
// belongs to harmonic k. For even n the last entry of a is twice the
// amplitude of the alternating component. nmax keeps the first nmax entries.
struct FourierCoefficients {
    double a0 = 0.0;
    Samples a;
    Samples b;
};
FourierCoefficients fourier_coefficients(const Samples& f, std::optional<int> nmax = std::nullopt);

// Coefficients a_0..a_9 of formula (I): a_0 = pi/10 and
// a_n = ln(|sin(pi(2n+1)/40)| / |sin(pi(2n-1)/40)|).
std::array<double, 10> coeff_20point();

// Computed once when the program starts.
extern const std::array<double, 10> COEFF_20POINT;
// The table as printed in the report (entries 3 and 7 differ from the rule).
extern const std::array<double, 10> COEFF_20POINT_REPORT;

// eps at phi_j = j*pi/10 from 20 samples of psi by formula (I):
//   eps_j = -(1/pi) [c_0 dpsi_j + sum_{m=1}^{9} c_m (psi_{j+m} - psi_{j-m})].
// dpsi defaults to the spectral derivative of psi, coeff to COEFF_20POINT
// (only its first 10 entries are used). A psi of any other length than 20 is
// an InvalidValue.
Samples conjugate_20point(const Samples& psi, const std::optional<Samples>& dpsi = std::nullopt,
                          const std::optional<Samples>& coeff = std::nullopt);

// The direct solver's default harmonic truncation of psi: none.
inline constexpr std::optional<int> DEFAULT_PSI_HARMONICS = std::nullopt;

}  // namespace halvane::theodorsen
