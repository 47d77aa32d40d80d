#include "common/number_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale.h>
#include <stdexcept>

#include "common/text.h"

namespace halvane {

namespace {

// The C locale, created once; uselocale() switches only the calling thread.
locale_t c_locale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

class CLocaleScope {
public:
    CLocaleScope() : previous_(uselocale(c_locale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

std::string strip_underscores(std::string_view text, bool& ok) {
    std::string out;
    out.reserve(text.size());
    ok = true;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '_') {
            bool between_digits = i > 0 && i + 1 < text.size() &&
                                  std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
                                  std::isdigit(static_cast<unsigned char>(text[i + 1]));
            if (!between_digits) {
                ok = false;
                return {};
            }
            continue;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string format_repr(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits in scientific form: "d.ddde[+-]XX".
    std::array<char, 64> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                             std::chars_format::scientific);
    std::string sci(buf.data(), res.ptr);
    bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    size_t epos = sci.find('e');
    std::string mantissa = sci.substr(0, epos);
    int exponent = std::stoi(sci.substr(epos + 1));
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }

    std::string out = negative ? "-" : "";
    if (exponent < -4 || exponent >= 16) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        int mag = std::abs(exponent);
        if (mag < 10) out += '0';
        out += std::to_string(mag);
        return out;
    }
    int ndigits = static_cast<int>(digits.size());
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
    } else if (exponent + 1 >= ndigits) {
        out += digits;
        out.append(static_cast<size_t>(exponent + 1 - ndigits), '0');
        out += ".0";
    } else {
        out += digits.substr(0, static_cast<size_t>(exponent + 1));
        out += '.';
        out += digits.substr(static_cast<size_t>(exponent + 1));
    }
    return out;
}

std::string vcformat(const char* format, va_list args) {
    CLocaleScope scope;
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) throw std::runtime_error("invalid format");
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string cformat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = vcformat(format, args);
    va_end(args);
    return out;
}

std::string format_fixed(double value, int decimals) { return format_real(value, decimals); }

std::string format_fixed_up(double value, int decimals) {
    if (!std::isfinite(value)) return format_real(value, decimals);
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    const double up = std::ceil(scaled - 1e-9 * std::max(1.0, std::abs(scaled)));
    return format_real(up / scale, decimals);
}

std::string progress_percent_text(long long done, long long total) {
    // 1000 done over total in one division: exact where the share has one
    // decimal (29 of 100: 290, where 1000 times 0.29 is 289.99…).
    const double tenths = std::floor(1000.0 * static_cast<double>(done) / static_cast<double>(std::max(1LL, total)));
    return format_fixed(tenths / 10.0, 1);
}

std::string group_thousands(long long value) {
    const bool negative = value < 0;
    // Magnitude as unsigned so that the smallest long long has one too.
    unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative) out.push_back('-');
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string group_thousands(double value, int decimals) {
    const std::string fixed = format_real(value, decimals);
    if (!std::isfinite(value)) return fixed;
    const size_t sign = fixed[0] == '-' ? 1 : 0;
    const size_t point = std::min(fixed.find('.'), fixed.size());
    std::string out = fixed.substr(0, sign);
    for (size_t i = sign; i < point; ++i) {
        if (i > sign && (point - i) % 3 == 0) out.push_back(',');
        out.push_back(fixed[i]);
    }
    return out + fixed.substr(point);
}

std::string format_real(double value, int decimals, char conversion, bool sign) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? (sign ? "+inf" : "inf") : "-inf";
    const char* layout = conversion == 'e' ? (sign ? "%+.*e" : "%.*e") : (sign ? "%+.*f" : "%.*f");
    std::string text = cformat(layout, decimals, value);
    // What shows as zero (-0.0, -0.004 to two decimals) has no sign to show:
    // printf's "-0.00" reads as a negative value.
    if (text[0] == '-') {
        const size_t digits_end = std::min(text.find('e'), text.size());
        if (text.find_first_not_of("0.", 1) >= digits_end) {
            if (sign) text[0] = '+';
            else text.erase(0, 1);
        }
    }
    return text;
}

std::string format_real_shown(double value, int decimals) {
    return std::isnan(value) ? std::string(NO_NUMBER_TEXT) : format_real(value, decimals);
}

std::string format_finite_shown(double value, int decimals) {
    return std::isfinite(value) ? format_real(value, decimals) : std::string(NO_NUMBER_TEXT);
}

std::string format_real_field(double value, int width, int decimals) {
    std::string text = format_real_shown(value, decimals);
    // The dash is one character of three bytes.
    const int shown = std::isnan(value) ? 1 : static_cast<int>(text.size());
    if (shown < width) text.insert(0, static_cast<size_t>(width - shown), ' ');
    return text;
}

std::string format_g(double value, int precision) {
    if (std::isnan(value)) return "nan";
    return cformat("%.*g", precision, value);
}

namespace {

// `value` rounded to a multiple of 10^places (places > 0), to the nearest on
// the exact binary value with ties to even: the whole digits are exact, so
// the decision needs only the dropped digits and whether a fraction is left.
double round_to_tens(double value, int places) {
    const double magnitude = std::fabs(value);
    const double whole = std::floor(magnitude);
    std::string digits = format_fixed(whole, 0);
    const size_t width = static_cast<size_t>(places) + 1;
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    const size_t cut = digits.size() - static_cast<size_t>(places);
    const std::string dropped = digits.substr(cut);
    std::string kept = digits.substr(0, cut);
    const std::string half = "5" + std::string(static_cast<size_t>(places) - 1, '0');
    const int order = dropped.compare(half);
    const bool up = order > 0 || (order == 0 && (magnitude > whole || (kept.back() - '0') % 2 == 1));
    if (up) {
        size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i == 0) kept.insert(0, 1, '1');
        else ++kept[i - 1];
    }
    const std::string text = kept + std::string(static_cast<size_t>(places), '0');
    double out = 0.0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), out);
    if (res.ec == std::errc::result_out_of_range) out = std::numeric_limits<double>::infinity();
    return std::copysign(out, value);
}

}  // namespace

double round_decimals(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    // A negative count rounds to tens, hundreds, ... (1250 to -2 places is
    // 1200); printf would take it as no precision (six decimals).
    if (decimals < 0) return round_to_tens(value, decimals < -400 ? 400 : -decimals);
    std::string text = format_fixed(value, decimals);
    double out = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    if (out == 0.0 && std::signbit(value)) return -0.0;
    return out;
}

double round_half_even(double value) { return std::nearbyint(value); }

long long trunc_to_int(double value) {
    if (std::isnan(value) || value >= 9.223372036854775808e18 || value < -9.223372036854775808e18) {
        throw std::overflow_error("cannot convert to an integer");
    }
    return static_cast<long long>(value);
}

long long floor_div(long long a, long long b) {
    if (b == 0) throw std::domain_error("integer division by zero");
    // The one quotient outside the range: -(smallest long long).
    if (b == -1 && a == std::numeric_limits<long long>::min()) throw std::overflow_error("integer division overflow");
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

long long floor_mod(long long a, long long b) {
    if (b == 0) throw std::domain_error("integer modulo by zero");
    // Every integer is a multiple of -1 (and a % -1 overflows for the
    // smallest long long).
    if (b == -1) return 0;
    long long r = a % b;
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
}

double floor_mod(double a, double b) {
    if (b == 0.0) throw std::domain_error("float modulo");
    double r = std::fmod(a, b);
    if (r != 0.0) {
        if ((r < 0) != (b < 0)) r += b;
    } else {
        r = std::copysign(0.0, b);
    }
    return r;
}

std::optional<double> parse_double(std::string_view text) {
    std::string_view t = strip_view(text);
    if (t.empty()) return std::nullopt;
    bool ok = true;
    std::string s = strip_underscores(t, ok);
    if (!ok || s.empty()) return std::nullopt;
    size_t start = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        start = 1;
    }
    if (start >= s.size()) return std::nullopt;
    // from_chars takes no leading sign of its own after ours, and nothing but
    // decimal digits, a point, an exponent, or the words inf/infinity/nan.
    char first = s[start];
    if (first == '+' || first == '-') return std::nullopt;
    double value = 0.0;
    const char* begin = s.data() + start;
    const char* end = s.data() + s.size();
    auto res = std::from_chars(begin, end, value, std::chars_format::general);
    if (res.ptr != end) return std::nullopt;
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero, as in strtod (in the
        // C locale, whatever the program's locale is).
        value = strtod_l(std::string(begin, end).c_str(), nullptr, c_locale());
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<long long> parse_int(std::string_view text) {
    std::string_view t = strip_view(text);
    bool ok = true;
    std::string s = strip_underscores(t, ok);
    if (!ok || s.empty()) return std::nullopt;
    size_t start = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (start >= s.size()) return std::nullopt;
    for (size_t i = start; i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
    }
    long long value = 0;
    const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
    auto res = std::from_chars(begin, s.data() + s.size(), value);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

}  // namespace halvane
