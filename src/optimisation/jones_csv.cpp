#include "optimisation/jones_csv.h"

#include <algorithm>
#include <optional>

#include "common/csv.h"
#include "common/number_text.h"

namespace halvane::jones {

std::vector<std::vector<std::string>> jones_csv_rows(const JonesResult& r) {
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"構造重量を制約条件とする誘導抵抗最小翼平面形の解析解"});
    if (!r.log.empty()) {
        std::string::size_type start = 0;
        while (start <= r.log.size()) {
            const auto end = r.log.find('\n', start);
            if (end == std::string::npos) {
                if (start < r.log.size()) rows.push_back({r.log.substr(start)});
                break;
            }
            rows.push_back({r.log.substr(start, end - start)});
            start = end + 1;
        }
    }
    rows.push_back({});

    std::vector<std::string> header = {"y[m]", "Γ[m2/s]", "揚力[N/m]", "吹き下ろし[m/s]", "局所誘導抵抗[N/m]"};
    const Eigen::ArrayXd none;
    std::vector<const Eigen::ArrayXd*> columns = {&r.y, &r.gamma, &r.lift_per_span, &r.downwash,
                                                  r.local_induced_drag ? &*r.local_induced_drag : &none};
    const std::pair<const std::optional<Eigen::ArrayXd>*, const char*> optional_columns[] = {
        {&r.chord, "コード[m]"}, {&r.cl, "局所Cl"}, {&r.reynolds, "Reynolds数"}};
    for (const auto& [column, name] : optional_columns) {
        if (!*column) continue;
        header.push_back(name);
        columns.push_back(&**column);
    }
    rows.push_back(header);
    Eigen::Index n = columns.front()->size();
    for (const auto* c : columns) n = std::min(n, c->size());
    for (Eigen::Index i = 0; i < n; ++i) {
        std::vector<std::string> row;
        for (const auto* c : columns) row.push_back(format_repr((*c)[i]));
        rows.push_back(std::move(row));
    }

    if (r.station_chord) {
        rows.push_back({});
        rows.push_back({"折れ点 y[m]", "コード[m]"});
        const Eigen::ArrayXd& sy = r.station_y ? *r.station_y : none;
        const Eigen::Index m = std::min(sy.size(), r.station_chord->size());
        for (Eigen::Index i = 0; i < m; ++i) rows.push_back({format_repr(sy[i]), format_repr((*r.station_chord)[i])});
    }
    return rows;
}

void write_jones_csv(const std::filesystem::path& path, const JonesResult& result) {
    CsvWriter writer(path, true);
    for (const auto& row : jones_csv_rows(result)) writer.write_record(row);
    writer.close();
}

}  // namespace halvane::jones
