// A folder of polar files written by XFLR5 as an airfoil model of the
// Larrabee design: drag coefficient and angle of attack interpolated in lift
// coefficient along each polar and then in Reynolds number across the
// polars, as the catalogue's stored-polar sets do.
//
// A polar file is recognised by its name alone, letter case ignored:
// "<airfoil>_T1_Re<Re in millions>_M<Mach>_N<Ncrit>.txt" (type-1 polars
// only; Mach and Ncrit are not used, so polars differing only there share one
// set). Its data lines are those whose first seven fields are numbers: alpha,
// CL, CD, ... Each polar is cut after its largest lift coefficient and keeps
// the points whose lift rises strictly above the last kept one.
#pragma once

#include <Eigen/Core>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "propeller/larrabee.h"

namespace halvane::larrabee {

class XflrPolarSet final : public AirfoilModel {
public:
    // (Reynolds number, file) pairs of one airfoil, by ascending Reynolds
    // number.
    using FileList = std::vector<std::pair<double, std::filesystem::path>>;

    // re_list ascending, one polar per entry in the same order, each of at
    // least two points. InvalidValue otherwise.
    XflrPolarSet(std::string foil_name, Eigen::VectorXd re_list, std::vector<airfoil_polar::PolarCurve> polars);

    // The polar files directly in `dir_path` by airfoil name (letter case
    // counts), each list by ascending Reynolds number and, for equal ones, in
    // path order (paths compared by their bytes). A name whose Reynolds field
    // is no positive number is skipped; a missing folder gives an empty map.
    static std::map<std::string, FileList> scan_directory(const std::filesystem::path& dir_path);

    // The set of one airfoil of the folder; without a name (or with an empty
    // one), the first name in code-point order. Files without a usable polar are skipped. LarrabeeError
    // when the folder holds no polar file, the airfoil has none, or none of
    // its files holds a usable polar; a file that cannot be read raises its
    // read error.
    static XflrPolarSet from_directory(const std::filesystem::path& dir_path,
                                       const std::optional<std::string>& foil_name = std::nullopt);

    bool needs_iteration() const override { return true; }
    // n copies of the geometric mean of the polars' Reynolds numbers.
    Eigen::VectorXd initial_re(Eigen::Index n) const override;
    std::pair<Eigen::VectorXd, Eigen::VectorXd> coefficients(const Eigen::VectorXd& re,
                                                             const Eigen::VectorXd& cl) const override;
    using AirfoilModel::coefficients;
    // The first and last lift coefficient of the polars, linear in Reynolds
    // number as the coefficients are (airfoil_polar::lift_reach_of_curves).
    std::pair<Eigen::VectorXd, Eigen::VectorXd> lift_reach(const Eigen::VectorXd& re, Eigen::Index n) const override;
    // "XFLR5ポーラ  翼型 = <name>   Re = <min> 〜 <max> (<n>点)"
    std::string describe_with(bool mark_names) const override;

    const std::string& foil_name() const { return foil_name_; }
    const Eigen::VectorXd& re_list() const { return curves_.re_list; }
    const std::vector<airfoil_polar::PolarCurve>& polars() const { return curves_.polars; }

private:
    // The rising part of one polar file; nothing with fewer than three data
    // lines or fewer than two rising points.
    static std::optional<airfoil_polar::PolarCurve> _read_polar(const std::filesystem::path& path);

    std::string foil_name_;
    airfoil_polar::Curves curves_;
};

}  // namespace halvane::larrabee
