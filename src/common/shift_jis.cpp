#include "common/shift_jis.h"

#include <iconv.h>

#include "common/text.h"

namespace halvane {

bool is_shift_jis_pair(unsigned char lead, unsigned char next) {
    const bool is_lead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF) || (lead >= 0xFA && lead <= 0xFC);
    const bool is_trail = (next >= 0x40 && next <= 0x7E) || (next >= 0x80 && next <= 0xFC);
    return is_lead && is_trail;
}

std::optional<std::string> shift_jis_to_utf8(std::string_view bytes) {
    // The C library's converter maps each pair; the ASCII bytes are copied.
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::optional<std::string> out{std::string{}};
    out->reserve(bytes.size() + bytes.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out->push_back(bytes[i]);
            continue;
        }
        if (i + 1 >= bytes.size() || !is_shift_jis_pair(b, static_cast<unsigned char>(bytes[i + 1]))) {
            out.reset();
            break;
        }
        char pair[2] = {bytes[i], bytes[i + 1]};
        char converted[8];
        char* in = pair;
        size_t in_left = sizeof pair;
        char* to = converted;
        size_t to_left = sizeof converted;
        if (iconv(cd, &in, &in_left, &to, &to_left) == static_cast<size_t>(-1) || in_left != 0) {
            out.reset();
            break;
        }
        // A pair the table leaves undefined must not pass as a private-use
        // character either.
        const std::string_view character(converted, sizeof converted - to_left);
        size_t at = 0;
        const char32_t c = utf8_next(character, at);
        if (at != character.size() || (c >= 0xE000 && c <= 0xF8FF)) {
            out.reset();
            break;
        }
        out->append(character);
        ++i;
    }
    iconv_close(cd);
    return out;
}

}  // namespace halvane
