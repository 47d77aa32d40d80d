#include "wing/lippisch_cli.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <numbers>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>
#include <type_traits>

#include "common/errors.h"
#include "common/number_text.h"
#include "common/text.h"
#include "wing/lippisch.h"

namespace halvane::wing::lippisch {

namespace {

constexpr double PI = std::numbers::pi;
constexpr const char* PROGRAM = "halvane lippisch";
constexpr const char* DESCRIPTION =
    "Auftriebsverteilung nach Lippisch (Luftfahrtforschung Bd. 12, 1935, S. 89-106)";
constexpr const char* HELP_TEXT = "Hilfe anzeigen und beenden";

// ------------------------------------------------------------ arguments

struct Arguments {
    std::string cmd;
    std::optional<std::string> chord, xi, stations, twist, eps;
    std::optional<double> xi_tip;
    double eta = 0.89;
    int stages = 4;
    int n = 720;
    bool example = false;
    bool json = false;
    double cl = 1.0;
    bool deg = false;
    double beta = 10.0;
};

struct Option {
    std::string flag;
    std::string metavar;  // empty for a switch
    std::string help;
    bool required = false;
    // Stores the value; false when it is not of the option's type.
    std::function<bool(Arguments&, const std::string&)> set;
    std::string type = "str";
};

// A usage error: the message after "<prog>: error: ".
struct UsageError {
    std::string usage;
    std::string prog;
    std::string message;
};

Option path_option(std::string flag, std::string metavar, std::string help,
                   std::optional<std::string> Arguments::*field, bool required = false) {
    return {std::move(flag), std::move(metavar), std::move(help), required,
            [field](Arguments& a, const std::string& v) {
                a.*field = v;
                return true;
            }};
}

template <class T, class Field>
Option number_option(std::string flag, std::string metavar, std::string help, Field field) {
    Option o{std::move(flag), std::move(metavar), std::move(help), false,
             [field](Arguments& a, const std::string& v) {
                 if constexpr (std::is_same_v<T, int>) {
                     const std::optional<long long> parsed = parse_int(v);
                     if (!parsed || *parsed < INT32_MIN || *parsed > INT32_MAX) return false;
                     a.*field = static_cast<int>(*parsed);
                 } else {
                     // nan and inf read as numbers but are no value of any option.
                     const std::optional<double> parsed = parse_double(v);
                     if (!parsed || !std::isfinite(*parsed)) return false;
                     a.*field = *parsed;
                 }
                 return true;
             }};
    o.type = std::is_same_v<T, int> ? "int" : "float";
    return o;
}

Option switch_option(std::string flag, std::string help, bool Arguments::*field) {
    return {std::move(flag), "", std::move(help), false, [field](Arguments& a, const std::string&) {
                a.*field = true;
                return true;
            }};
}

std::vector<Option> common_options() {
    return {
        path_option("--chord", "CHORD", "CSV 'y, t/(b/2)' (Fluegeltiefe)", &Arguments::chord),
        path_option("--xi", "XI", "CSV 'y, xi' statt --chord", &Arguments::xi),
        number_option<double>("--xi-tip", "XI_TIP", "Grenzwert von xi an der Fluegelspitze", &Arguments::xi_tip),
        number_option<double>("--eta", "ETA", "Wirkungsgrad des Auftriebsanstiegs (Vorgabe 0.89)", &Arguments::eta),
        number_option<int>("--stages", "STAGES", "Zahl der Naeherungsstufen", &Arguments::stages),
        path_option("--stations", "STATIONS", "Ausgabestellen y, z.B. '0,0.25,0.5,0.75,1'", &Arguments::stations),
        number_option<int>("-n", "N", "Gitterintervalle", &Arguments::n),
        switch_option("--example", "Fluegel des Rechenbeispiels verwenden", &Arguments::example),
        switch_option("--json", "Ergebnis als JSON", &Arguments::json),
    };
}

struct Command {
    std::string name;
    std::string help;
    std::vector<Option> options;
};

const std::vector<Command>& commands() {
    static const std::vector<Command> all = [] {
        std::vector<Command> c;
        auto with = [](std::vector<Option> extra) {
            std::vector<Option> options = common_options();
            for (Option& o : extra) options.push_back(std::move(o));
            return options;
        };
        c.push_back({"normal", "Normalverteilung (Gl. 11-17)",
                     with({number_option<double>("--cl", "CL", "c_a_ges des Fluegels", &Arguments::cl)})});
        c.push_back({"null", "Nullverteilung / Schraenkung (Gl. 18)",
                     with({path_option("--twist", "TWIST", "CSV 'y, Anstellwinkel'", &Arguments::twist, true),
                           switch_option("--deg", "Schraenkung in Grad statt rad", &Arguments::deg)})});
        c.push_back({"roll", "normale Rollverteilung (Gl. 19-26)", common_options()});
        c.push_back({"aileron", "Rollnullverteilung Querruder (Gl. 27-30)",
                     with({path_option("--eps", "EPS", "CSV 'y, eps = dDalpha_0/dbeta'", &Arguments::eps),
                           number_option<double>("--beta", "BETA", "Querruderausschlag [Grad]", &Arguments::beta)})});
        c.push_back({"demo", "Rechenbeispiel des Aufsatzes nachrechnen",
                     {number_option<int>("-n", "N", "", &Arguments::n)}});
        return c;
    }();
    return all;
}

std::string choices() {
    std::string out;
    for (const Command& c : commands()) out += (out.empty() ? "" : ",") + c.name;
    return "{" + out + "}";
}

std::string main_usage() { return std::string("usage: ") + PROGRAM + " [-h] " + choices() + " ..."; }

std::string command_usage(const Command& c) {
    std::string line = std::string("usage: ") + PROGRAM + " " + c.name + " [-h]";
    for (const Option& o : c.options) {
        const std::string item = o.metavar.empty() ? o.flag : o.flag + " " + o.metavar;
        line += o.required ? " " + item : " [" + item + "]";
    }
    return line;
}

// One help line: the item in a column of 24, its help after it.
std::string help_line(const std::string& item, const std::string& help) {
    std::string line = "  " + item;
    if (help.empty()) return line;
    if (line.size() < 24) return pad_right(line, 24) + help;
    return line + "\n" + std::string(24, ' ') + help;
}

std::string main_help() {
    std::string text = main_usage() + "\n\n" + DESCRIPTION + "\n\npositional arguments:\n  " + choices() + "\n";
    for (const Command& c : commands()) text += help_line("  " + c.name, c.help) + "\n";
    text += "\noptions:\n" + help_line("-h, --help", HELP_TEXT) + "\n";
    return text;
}

std::string command_help(const Command& c) {
    std::string text = command_usage(c) + "\n\noptions:\n" + help_line("-h, --help", HELP_TEXT) + "\n";
    for (const Option& o : c.options) {
        text += help_line(o.metavar.empty() ? o.flag : o.flag + " " + o.metavar, o.help) + "\n";
    }
    return text;
}

// The parsed arguments, or the help text to print (second), or a usage error.
struct Parsed {
    Arguments args;
    std::optional<std::string> help;
};

Parsed parse(const std::vector<std::string>& argv) {
    const std::string top = std::string(PROGRAM);
    size_t i = 0;
    if (i < argv.size() && (argv[i] == "-h" || argv[i] == "--help")) return {{}, main_help()};
    if (i >= argv.size()) throw UsageError{main_usage(), top, "the following arguments are required: cmd"};
    const Command* command = nullptr;
    for (const Command& c : commands()) {
        if (c.name == argv[i]) command = &c;
    }
    if (!command) {
        if (!argv[i].empty() && argv[i][0] == '-') {
            throw UsageError{main_usage(), top, "the following arguments are required: cmd"};
        }
        std::string list;
        for (const Command& c : commands()) list += (list.empty() ? "'" : ", '") + c.name + "'";
        throw UsageError{main_usage(), top, "argument cmd: invalid choice: '" + argv[i] + "' (choose from " + list + ")"};
    }
    const std::string prog = top + " " + command->name;
    const std::string usage = command_usage(*command);
    Parsed parsed;
    parsed.args.cmd = command->name;
    std::vector<std::string> unknown;
    std::vector<const Option*> given;
    for (++i; i < argv.size(); ++i) {
        const std::string& token = argv[i];
        if (token == "-h" || token == "--help") return {{}, command_help(*command)};
        std::string flag = token;
        std::optional<std::string> inline_value;
        if (const size_t eq = token.find('='); token.rfind("--", 0) == 0 && eq != std::string::npos) {
            flag = token.substr(0, eq);
            inline_value = token.substr(eq + 1);
        }
        const Option* option = nullptr;
        for (const Option& o : command->options) {
            if (o.flag == flag) option = &o;
        }
        if (!option) {
            unknown.push_back(token);
            continue;
        }
        const std::string name = option->flag;
        if (option->metavar.empty()) {
            if (inline_value) throw UsageError{usage, prog, "argument " + name + ": ignored explicit argument '" + *inline_value + "'"};
            option->set(parsed.args, "");
        } else {
            std::string value;
            if (inline_value) {
                value = *inline_value;
            } else if (i + 1 < argv.size()) {
                value = argv[++i];
            } else {
                throw UsageError{usage, prog, "argument " + name + ": expected one argument"};
            }
            if (!option->set(parsed.args, value)) {
                throw UsageError{usage, prog, "argument " + name + ": invalid " + option->type + " value: '" + value + "'"};
            }
        }
        given.push_back(option);
    }
    for (const Option& o : command->options) {
        if (o.required && std::find(given.begin(), given.end(), &o) == given.end()) {
            throw UsageError{usage, prog, "the following arguments are required: " + o.flag};
        }
    }
    if (!unknown.empty()) {
        std::string list;
        for (const std::string& u : unknown) list += (list.empty() ? "" : " ") + u;
        throw UsageError{main_usage(), top, "unrecognized arguments: " + list};
    }
    return parsed;
}

// ------------------------------------------------------------ commands

bool given(const std::optional<std::string>& path) { return path && !path->empty(); }

Wing wing_from(const Arguments& a) {
    if (a.example || (!given(a.chord) && !given(a.xi))) return example_wing(true, a.n);
    if (given(a.xi)) {
        auto [ys, vs] = read_table(*a.xi);
        return Wing::from_xi(ys, vs, a.eta, a.n);
    }
    auto [ys, vs] = read_table(*a.chord);
    return Wing::from_chord(ys, vs, a.eta, a.xi_tip, a.n);
}

VectorXd stations_of(const Arguments& a, const Wing& wing) {
    if (!a.stations || a.stations->empty()) return wing.y();
    std::string text = *a.stations;
    std::replace(text.begin(), text.end(), ',', ' ');
    std::vector<double> values;
    for (const std::string& piece : split_whitespace(text)) {
        const std::optional<double> v = parse_double(piece);
        if (!v || !std::isfinite(*v)) throw InvalidValue("keine Zahl: '" + piece + "'");
        values.push_back(*v);
    }
    return vector_of(values);
}

std::string right(const std::string& text, size_t width) {
    const size_t length = utf8_length(text);
    return length >= width ? text : std::string(width - length, ' ') + text;
}

std::string fixed(double v, int decimals, size_t width = 0, bool sign = false) {
    return right(format_real(v, decimals, 'f', sign), width);
}

void print_table(std::ostream& out, const std::vector<std::string>& header, const std::vector<VectorXd>& columns) {
    std::string line;
    for (size_t k = 0; k < header.size(); ++k) line += (k ? "  " : "") + right(header[k], 12);
    out << line << '\n';
    Eigen::Index rows = columns.empty() ? 0 : columns.front().size();
    for (const VectorXd& c : columns) rows = std::min(rows, c.size());
    for (Eigen::Index i = 0; i < rows; ++i) {
        line.clear();
        for (size_t k = 0; k < columns.size(); ++k) line += (k ? "  " : "") + fixed(columns[k][i], 4, 12);
        out << line << '\n';
    }
}

// The table "y" and one column per stage at the stations.
template <class Result>
void print_stages(std::ostream& out, const Result& r, const VectorXd& ys, const std::string& prefix,
                  std::vector<std::string> extra_header = {}, std::vector<VectorXd> extra = {}) {
    std::vector<std::string> header{"y"};
    std::vector<VectorXd> columns{ys};
    for (size_t k = 0; k < r.stages.size(); ++k) {
        header.push_back(prefix + std::to_string(k + 1) + ")");
        columns.push_back(r.grid.at(r.stages[k], ys));
    }
    for (size_t k = 0; k < extra.size(); ++k) {
        header.push_back(extra_header[k]);
        columns.push_back(extra[k]);
    }
    print_table(out, header, columns);
}

// "<prefix>a<n><middle><value>  ..." of the last stage, orders ascending.
std::string coefficient_line(const std::vector<Coefficients>& maps, const std::string& prefix,
                             const std::string& middle, int decimals) {
    std::vector<std::pair<int, double>> terms;
    if (!maps.empty()) terms.assign(maps.back().begin(), maps.back().end());
    std::stable_sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string line = prefix;
    for (size_t k = 0; k < terms.size(); ++k) {
        line += (k ? "  " : "") + ("a" + std::to_string(terms[k].first) + middle) +
                format_real(terms[k].second, decimals, 'f', true);
    }
    return line;
}

Json list_of(const VectorXd& v) {
    Json out = Json::array();
    for (double x : v) out.push_back(x);
    return out;
}

Json command_normal(const Arguments& a, std::ostream& out) {
    const Wing wing = wing_from(a);
    const SeriesResult r = normal_distribution(wing, a.stages);
    const VectorXd ys = stations_of(a, wing);
    const auto [ca_t, ca] = r.scaled(a.cl, wing);
    const double area = wing.area();
    const double lambda = wing.aspect_ratio();
    Json result = r.to_dict(ys);
    result["area"] = area;
    result["aspect_ratio"] = lambda;
    result["cl"] = a.cl;
    const VectorXd ca_t_at = wing.grid().at(ca_t, ys), ca_at = wing.grid().at(ca, ys);
    result["ca_t"] = list_of(ca_t_at);
    result["ca"] = list_of(ca_at);
    if (a.json) return result;
    out << "# Normalverteilung   F = " << format_real(area, 4) << "   Lambda = " << format_real(lambda, 3)
        << "   eta = " << format_repr(wing.eta()) << '\n';
    out << "# alpha_m/a_1 = " << format_real(r.alpha_m_over_a1.value_or(NAN), 4) << "   (Gl. 12)\n";
    out << coefficient_line(r.coefficients, "# a_n/a_1 (letzte Stufe): ", "/a1=", 4) << '\n';
    print_stages(out, r, ys, "ca*t/a1 (", {"ca*t (cl=" + format_repr(a.cl) + ")", "ca"}, {ca_t_at, ca_at});
    return result;
}

Json command_null(const Arguments& a, std::ostream& out) {
    const Wing wing = wing_from(a);
    auto [ty, tw] = read_table(*a.twist);
    if (a.deg) tw *= PI / 180.0;
    const SeriesResult r = null_distribution(wing, ty, tw, a.stages);
    const VectorXd ys = stations_of(a, wing);
    Json result = r.to_dict(ys);
    if (a.json) return result;
    const double eps = r.epsilon.value_or(NAN);
    out << "# Nullverteilung   eps = " << format_real(eps, 6, 'f', true) << " rad = "
        << format_real(eps * 180.0 / PI, 4, 'f', true) << " Grad   (Gl. 18)\n";
    out << coefficient_line(r.coefficients, "# a'_n (letzte Stufe): ", "'=", 6) << '\n';
    print_stages(out, r, ys, "ca*t_D (");
    return result;
}

Json command_roll(const Arguments& a, std::ostream& out) {
    const Wing wing = wing_from(a);
    const RollResult r = normal_roll_distribution(wing, a.stages);
    const VectorXd ys = stations_of(a, wing);
    Json result = r.to_dict(ys);
    if (a.json) return result;
    out << "# normale Rollverteilung   (alpha_qm/y)/a_2 = "
        << format_real(r.roll_angle_over_a2.value_or(NAN), 4, 'f', true) << "   (Gl. 21)\n";
    out << coefficient_line(r.coefficients, "# a_n/a_2 (letzte Stufe): ", "/a2=", 6) << '\n';
    print_stages(out, r, ys, "ca*t_q/a2 (");
    return result;
}

Json command_aileron(const Arguments& a, std::ostream& out) {
    const Wing wing = wing_from(a);
    VectorXd ey = vector_of(EXAMPLE_EPS_Y), ev = vector_of(EXAMPLE_EPS);
    if (given(a.eps)) std::tie(ey, ev) = read_table(*a.eps);
    const RollResult r = aileron_distribution(wing, ey, ev, a.beta, a.stages);
    const VectorXd ys = stations_of(a, wing);
    Json result = r.to_dict(ys);
    result["beta_deg"] = a.beta;
    if (a.json) return result;
    out << "# Rollnullverteilung Querruder   beta = " << format_repr(a.beta) << " Grad\n";
    out << "# a_2 = " << format_real(r.a2.value_or(NAN), 4, 'f', true)
        << " (Gl. 29)   alpha_qm/y = " << format_real(r.alpha_qm_over_y.value_or(NAN), 4, 'f', true)
        << "   (alpha_qm/y)/a_2 = " << format_real(r.roll_angle_over_a2.value_or(NAN), 4, 'f', true) << '\n';
    print_stages(out, r, ys, "ca*t_qD (");
    return result;
}

// A JSON value with every NaN and infinity replaced by null.
Json finite_only(const Json& value) {
    if (value.is_number_float() && !std::isfinite(value.get<double>())) return nullptr;
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value) out.push_back(finite_only(item));
        return out;
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& [key, item] : value.items()) out[key] = finite_only(item);
        return out;
    }
    return value;
}

}  // namespace

std::pair<VectorXd, VectorXd> read_table(const std::string& path) {
    const auto unreadable = [&path] { return FileNotFound(path + ": Datei kann nicht gelesen werden"); };
    const auto too_large = [&path] {
        return InvalidValue(path + ": Datei zu gross (hoechstens " + std::to_string(MAX_TABLE_BYTES >> 20) + " MiB)");
    };
    // A file's size refused before it is read; a pipe or a device, which
    // has none, or a file that grew since, up to the cap only.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > MAX_TABLE_BYTES) throw too_large();
    std::ifstream file(path, std::ios::binary);
    if (!file) throw unreadable();
    std::string text;
    char block[1 << 16];
    while (file.read(block, sizeof block) || file.gcount() > 0) {
        text.append(block, static_cast<size_t>(file.gcount()));
        if (text.size() > MAX_TABLE_BYTES) throw too_large();
    }
    if (file.bad()) throw unreadable();
    if (utf8_encode(utf8_decode(text)) != text) throw FileNotFound(path + ": keine UTF-8-Datei");
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<double> ys, vs;
    for (const std::string& raw : split_lines(text)) {
        std::string line = strip(raw.substr(0, raw.find('#')));
        if (line.empty()) continue;
        std::string fields_text = line;
        std::replace(fields_text.begin(), fields_text.end(), ',', ' ');
        std::replace(fields_text.begin(), fields_text.end(), ';', ' ');
        const std::vector<std::string> fields = split_whitespace(fields_text);
        if (fields.size() < 2) throw InvalidValue(path + ": zwei Spalten erwartet, gefunden: '" + line + "'");
        const std::optional<double> y = parse_double(fields[0]), v = parse_double(fields[1]);
        if (!y || !v || !std::isfinite(*y) || !std::isfinite(*v))
            throw InvalidValue(path + ": keine Zahl in '" + line + "'");
        ys.push_back(*y);
        vs.push_back(*v);
    }
    if (ys.size() < 2) throw InvalidValue(path + ": zu wenige Zeilen");
    return {vector_of(ys), vector_of(vs)};
}

Json run_demo(double n, std::ostream& out) {
    const Wing w = example_wing(true, n);
    out << "Rechenbeispiel (Abb. 11 / Tafel I):  F = " << fixed(w.area(), 4) << " (Tafel I: 0.4894), Lambda = "
        << fixed(w.aspect_ratio(), 3) << " (8.173), eta = " << format_repr(w.eta()) << '\n';

    const auto [mean, variants] = alpha_m_over_a1(w, {1, 2, 3});
    out << "\nTafel II -- alpha_m/a_1 nach Gl. (12)\n";
    out << "   m    berechnet     Tafel II\n";
    for (const auto& [m, reference] : std::vector<std::pair<int, double>>{{1, 0.6995}, {2, 0.7}, {3, 0.699}}) {
        out << "   " << m << "     " << fixed(variants.at(m), 4, 8) << "     " << fixed(reference, 4, 8) << '\n';
    }
    out << "  Mittel " << fixed(mean, 4, 8) << "       0.6995\n";

    const SeriesResult r = normal_distribution(w, 4);
    const double table_3[3][3] = {{0.0069, 0.0312, 0.0022}, {0.0063, 0.0314, 0.002}, {0.0062, 0.0312, 0.0025}};
    out << "\nTafel III -- Koeffizienten der elliptischen Nullverteilung\n";
    out << "   Stufe   a3/a1     a5/a1     a7/a1   |   Tafel III\n";
    for (int k = 1; k <= 3; ++k) {
        const Coefficients& c = r.coefficients[static_cast<size_t>(k - 1)];
        const double* ref = table_3[k - 1];
        out << "     " << k << "    " << fixed(c.at(3), 4, 0, true) << "   " << fixed(c.at(5), 4, 0, true) << "   "
            << fixed(c.at(7), 4, 0, true) << "   |  " << fixed(ref[0], 4, 0, true) << "  " << fixed(ref[1], 4, 0, true)
            << "  " << fixed(ref[2], 4, 0, true) << '\n';
    }

    const double table_4[13][2] = {{0.3171, 0.3166}, {0.3165, 0.3153}, {0.3146, 0.3113}, {0.2979, 0.2973},
                                   {0.2796, 0.2808}, {0.2596, 0.2618}, {0.2378, 0.2403}, {0.2135, 0.216},
                                   {0.1861, 0.187},  {0.1498, 0.1466}, {0.1118, 0.1089}, {0.0811, 0.079},
                                   {0.0, 0.0}};
    const VectorXd ys = vector_of(EXAMPLE_Y);
    const auto [ca_t_1, ca_1] = r.scaled(1.0, w, 1, EXAMPLE_AREA);
    const auto [ca_t_4, ca_4] = r.scaled(1.0, w, 4, EXAMPLE_AREA);
    const VectorXd t1 = w.grid().at(ca_t_1, ys), t4 = w.grid().at(ca_t_4, ys), c4 = w.grid().at(ca_4, ys);
    out << "\nTafel IV -- Normalverteilung fuer c_a_ges = 1.0\n";
    out << "      y     ca*t (1)   Tafel IV    ca*t (4)   Tafel IV       ca (4)\n";
    for (Eigen::Index i = 0; i < ys.size(); ++i) {
        out << "  " << fixed(ys[i], 3, 5) << "   " << fixed(t1[i], 4, 8) << "   " << fixed(table_4[i][0], 4, 8)
            << "    " << fixed(t4[i], 4, 8) << "   " << fixed(table_4[i][1], 4, 8) << "   " << fixed(c4[i], 4, 8)
            << '\n';
    }

    const RollResult roll = normal_roll_distribution(w, 3);
    out << "\nTafel V -- (alpha_qm/y)/a_2 = " << fixed(*roll.roll_angle_over_a2, 4, 0, true)
        << "  (Aufsatz, m = 2: -1.6412)\n";

    const RollResult aileron = aileron_distribution(w, vector_of(EXAMPLE_EPS_Y), vector_of(EXAMPLE_EPS), std::nullopt, 4);
    out << "\nTafel VI -- Querruder:  a_2 = " << fixed(*aileron.a2, 4, 0, true)
        << ",  alpha_qm/y = " << fixed(*aileron.alpha_qm_over_y, 4, 0, true) << "  (Abb. 16: 0.75)\n";
    out << "      y   Delta_q/y   Tafel VI    ca*t_qD (1)   Tafel VI     (y=0.405: aeusserer Ast des Sprungs bei "
           "y=0.40)\n";
    const double table_6[13][2] = {{0.75, 0.0},      {0.75, 0.0707},    {0.75, 0.1404},    {0.75, 0.2},
                                   {-0.45, -0.1506}, {-0.266, -0.1035}, {-0.1433, -0.0613}, {-0.0657, -0.0295},
                                   {-0.0138, -0.0061}, {0.0167, 0.0066}, {-0.0322, -0.01},  {-0.1218, -0.0282},
                                   {-0.25, 0.0}};
    VectorXd ys6 = ys;
    ys6[4] = 0.405;
    const VectorXd dq = w.grid().at(*aileron.delta_q_over_y, ys6), s1 = w.grid().at(aileron.stage(1), ys6);
    for (Eigen::Index i = 0; i < ys6.size(); ++i) {
        out << "  " << fixed(ys6[i], 3, 5) << "   " << fixed(dq[i], 4, 8, true) << "   "
            << fixed(table_6[i][0], 4, 8, true) << "     " << fixed(s1[i], 4, 8, true) << "   "
            << fixed(table_6[i][1], 4, 8, true) << '\n';
    }

    Json result = Json::object();
    result["alpha_m_over_a1"] = mean;
    Json coefficients = Json::object();
    for (const auto& [order, value] : r.coefficients.back()) coefficients[std::to_string(order)] = value;
    result["coefficients"] = std::move(coefficients);
    result["roll_angle_over_a2"] = *roll.roll_angle_over_a2;
    result["a2"] = *aileron.a2;
    return result;
}

bool is_lippisch_command_line(int argc, const char* const* argv) {
    return argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == COMMAND_LINE_MODE;
}

int lippisch_main(int argc, const char* const* argv) {
    const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    try {
        return run_command_line(args, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << PROGRAM << ": " << e.what() << '\n';
        return 1;
    }
}

std::string json_output(const Json& value) {
    JsonStyle style;
    style.indent = 1;
    style.ensure_ascii = false;
    return dump_json(finite_only(value), style);
}

int run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Parsed parsed;
    try {
        parsed = parse(args);
    } catch (const UsageError& e) {
        err << e.usage << '\n' << e.prog << ": error: " << e.message << '\n';
        return USAGE_STATUS;
    }
    if (parsed.help) {
        out << *parsed.help;
        return 0;
    }
    const Arguments& a = parsed.args;
    // A command writes only after its tables are read and its work is done:
    // text goes to a buffer first.
    std::ostringstream text;
    Json result;
    if (a.cmd == "normal") {
        result = command_normal(a, text);
    } else if (a.cmd == "null") {
        result = command_null(a, text);
    } else if (a.cmd == "roll") {
        result = command_roll(a, text);
    } else if (a.cmd == "aileron") {
        result = command_aileron(a, text);
    } else {
        run_demo(a.n, text);
        out << text.str();
        return 0;
    }
    if (a.json) {
        out << json_output(result) << '\n';
    } else {
        out << text.str();
    }
    return 0;
}

}  // namespace halvane::wing::lippisch
