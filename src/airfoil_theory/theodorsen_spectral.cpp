#include "airfoil_theory/theodorsen_spectral.h"

#include <unsupported/Eigen/FFT>

#include <cmath>
#include <algorithm>
#include <complex>
#include <numbers>
#include <vector>

#include "common/errors.h"
#include "common/numeric.h"

namespace halvane::theodorsen {

// A fresh transform object per call: the plan cache lives in the object, so
// no state is shared between threads and the result never depends on them.
std::vector<std::complex<double>> complex_fft(const std::vector<std::complex<double>>& in, bool inverse) {
    if (in.size() <= 1) return in;  // the transform of one sample is the sample
    std::vector<std::complex<double>> out(in.size());
    Eigen::FFT<double> fft;
    fft.SetFlag(Eigen::FFT<double>::Unscaled);
    if (inverse)
        fft.inv(out.data(), in.data(), static_cast<Eigen::Index>(in.size()));
    else
        fft.fwd(out.data(), in.data(), static_cast<Eigen::Index>(in.size()));
    return out;
}

namespace {

using cd = std::complex<double>;

}  // namespace

Samples circle_grid(int n) {
    Samples phi(std::max(n, 0));
    for (int j = 0; j < n; ++j) phi[j] = (2.0 * std::numbers::pi * j) / n;
    return phi;
}

double nan_max(const Samples& v) { return v[argmax(v.matrix())]; }

ComplexSamples real_fft(const Samples& f) {
    const Eigen::Index n = f.size();
    std::vector<cd> in(static_cast<size_t>(n));
    for (Eigen::Index j = 0; j < n; ++j) in[static_cast<size_t>(j)] = cd(f[j], 0.0);
    const std::vector<cd> full = complex_fft(in, false);
    ComplexSamples out(n / 2 + 1);
    if (n == 0) {
        out.resize(0);
        return out;
    }
    for (Eigen::Index k = 0; k <= n / 2; ++k) out[k] = full[static_cast<size_t>(k)];
    return out;
}

Samples inverse_real_fft(const ComplexSamples& spectrum, Eigen::Index n) {
    Samples out(n);
    if (n == 0) return out;
    std::vector<cd> full(static_cast<size_t>(n), cd(0.0, 0.0));
    const Eigen::Index half = n / 2;
    for (Eigen::Index k = 0; k <= half && k < spectrum.size(); ++k) {
        cd g = spectrum[k];
        if (k == 0 || (n % 2 == 0 && k == half)) g = cd(g.real(), 0.0);
        full[static_cast<size_t>(k)] = g;
        if (k != 0 && n - k != k) full[static_cast<size_t>(n - k)] = std::conj(g);
    }
    const std::vector<cd> t = complex_fft(full, true);
    const double inv_n = 1.0 / static_cast<double>(n);
    for (Eigen::Index j = 0; j < n; ++j) out[j] = t[static_cast<size_t>(j)].real() * inv_n;
    return out;
}

Samples conjugate(const Samples& f) {
    const Eigen::Index n = f.size();
    ComplexSamples g = real_fft(f);
    for (Eigen::Index k = 0; k < g.size(); ++k) g[k] = cd(0.0, -1.0) * g[k];
    if (g.size() > 0) g[0] = 0.0;
    if (n % 2 == 0 && n > 0) g[n / 2] = 0.0;
    return inverse_real_fft(g, n);
}

Samples lowpass(const Samples& f, std::optional<int> n_harmonics) {
    if (!n_harmonics || *n_harmonics <= 0) return f;
    const Eigen::Index n = f.size();
    ComplexSamples g = real_fft(f);
    const Eigen::Index keep = *n_harmonics;
    if (keep + 1 < n / 2 + 1) {
        for (Eigen::Index k = keep + 1; k <= n / 2; ++k) g[k] = 0.0;
    }
    return inverse_real_fft(g, n);
}

Samples inverse_conjugate(const Samples& g) { return -conjugate(g); }

Samples spectral_derivative(const Samples& f) {
    const Eigen::Index n = f.size();
    ComplexSamples d = real_fft(f);
    for (Eigen::Index k = 0; k < d.size(); ++k) d[k] = cd(0.0, static_cast<double>(k)) * d[k];
    if (n % 2 == 0 && n > 0) d[n / 2] = 0.0;
    return inverse_real_fft(d, n);
}

FourierCoefficients fourier_coefficients(const Samples& f, std::optional<int> nmax) {
    const Eigen::Index n = f.size();
    const ComplexSamples F = real_fft(f);
    FourierCoefficients out;
    const double nd = static_cast<double>(n);
    out.a0 = n > 0 ? F[0].real() / nd : 0.0;
    Eigen::Index count = n / 2;
    if (nmax) count = std::min<Eigen::Index>(count, std::max(0, *nmax));
    out.a.resize(count);
    out.b.resize(count);
    for (Eigen::Index k = 1; k <= count; ++k) {
        out.a[k - 1] = (2.0 / nd) * F[k].real();
        out.b[k - 1] = -(2.0 / nd) * F[k].imag();
    }
    return out;
}

std::array<double, 10> coeff_20point() {
    std::array<double, 10> c{};
    c[0] = std::numbers::pi / 10.0;
    for (int n = 1; n <= 9; ++n) {
        c[static_cast<size_t>(n)] =
            std::log(std::fabs(std::sin(std::numbers::pi * (2 * n + 1) / 40.0)) /
                     std::fabs(std::sin(std::numbers::pi * (2 * n - 1) / 40.0)));
    }
    return c;
}

const std::array<double, 10> COEFF_20POINT = coeff_20point();
const std::array<double, 10> COEFF_20POINT_REPORT = {0.3142, 1.091, 0.494,  0.313,  0.217,
                                                     0.158,  0.115, 0.0884, 0.0511, 0.0251};

Samples conjugate_20point(const Samples& psi, const std::optional<Samples>& dpsi,
                          const std::optional<Samples>& coeff) {
    if (psi.size() != 20) throw InvalidValue("20 点公式には 20 個の標本が必要です");
    const Samples d = dpsi ? *dpsi : spectral_derivative(psi);
    if (d.size() != 20) throw InvalidValue("20 点公式の dpsi には 20 個の標本が必要です");
    Samples c(10);
    if (coeff) {
        if (coeff->size() < 10) throw InvalidValue("20 点公式には 10 個の係数が必要です");
        c = coeff->head(10);
    } else {
        for (int i = 0; i < 10; ++i) c[i] = COEFF_20POINT[static_cast<size_t>(i)];
    }
    Samples eps(20);
    for (int j = 0; j < 20; ++j) {
        double total = c[0] * d[j];
        for (int m = 1; m <= 9; ++m) total += c[m] * (psi[(j + m) % 20] - psi[(j - m + 20) % 20]);
        eps[j] = -total / std::numbers::pi;
    }
    return eps;
}

}  // namespace halvane::theodorsen
