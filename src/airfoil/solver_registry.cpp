#include "airfoil/solver_registry.h"

#include <functional>

#include "common/errors.h"

namespace halvane {

SolverSpec::SolverSpec(std::string key_, std::string name_, std::string version_, std::string category_,
                       bool available_, std::vector<std::string> capabilities_, std::string description_,
                       bool design_only_)
    : key(std::move(key_)),
      name(std::move(name_)),
      version(std::move(version_)),
      category(std::move(category_)),
      available(available_),
      capabilities(std::move(capabilities_)),
      description(std::move(description_)),
      design_only(design_only_) {}

std::string SolverSpec::display_name() const { return version.empty() ? name : name + " " + version; }

bool SolverSpec::operator==(const SolverSpec& o) const {
    return key == o.key && name == o.name && version == o.version && category == o.category &&
           available == o.available && capabilities == o.capabilities && description == o.description &&
           design_only == o.design_only;
}

namespace {

const std::vector<std::string> SATO_CAPABILITIES = {"指定圧力分布", "指定速度分布", "翼型逆設計",
                                                    "C_L–迎角",     "C_m0",         "理想迎角"};

}  // namespace

const std::vector<SolverSpec> SOLVERS = {
    SolverSpec("xfoil", "XFOIL", "6.99", "粘性・非粘性パネル法", true,
               {"ポーラー", "Cp分布", "境界層", "迎角掃引", "全翼型バッチ"},
               "低速翼型の粘性／非粘性解析。現在利用可能な標準解析エンジンです。"),
    SolverSpec("eppler", "Epplerコード", "PROFIL 1.1", "翼型設計・境界層解析", true,
               {"CL–迎角", "CD", "Cm", "Cp分布", "境界層", "ポーラー", "全翼型バッチ"},
               "Eppler PROFILのパネル法と境界層法による粘性・圧縮性翼型解析です。"),
    SolverSpec("imai", "今井コード", "1942", "逐次等角写像・非粘性翼型理論", true,
               {"CL–迎角", "Cm–迎角", "Cp分布", "無揚力角", "理想迎角", "全翼型バッチ"},
               "今井の任意翼型理論の逐次近似法による非粘性翼型解析です。"),
    SolverSpec("theodorsen", "Theodorsenコード", "NACA TR-452", "等角写像・非粘性翼型理論", true,
               {"CL–迎角", "Cm–迎角", "Cp分布", "零揚力角", "全翼型バッチ"},
               "NACA Report 452のTheodorsen・Garrick理論。Reynolds数に依存しない非粘性解析です。"),
    SolverSpec("moriya", "守屋コード", "1937/1938/1941", "二次元ポテンシャル翼型理論", true,
               {"CL–迎角", "Cm–迎角", "Cp分布", "零揚力角", "空力中心", "全翼型バッチ"},
               "守屋の任意翼型理論です。"
               "輪廓上に渦を配列した積分方程式(1937)、翼型をFourier級数で表す第一次近似(1938)、"
               "円への逐次写像による正解(1941)の3法を選べます。圧力分布は補遺(1942)の訂正に従います。"),
    SolverSpec("moriguchi", "森口コード", "1938", "二次元ポテンシャル翼型理論", true,
               {"CL–迎角", "Cp分布", "零揚力角", "全翼型バッチ"},
               "森口の共役Fourier積分と逐次写像による非粘性翼型解析です。"),
    SolverSpec("sato", "佐藤コード（JP版）", "1966", "翼型逆設計理論", true, SATO_CAPABILITIES,
               "佐藤の「所望の圧力分布をもつ二次元翼型の設計」による厳密な二次元ポテンシャル理論です。"
               "目標流速分布 q_α(θ) や写像関数 g(θ) から翼型を直接作ります。「逆翼型設計」タブで使用します。",
               true),
    SolverSpec("sato_eng", "佐藤コード（ENG版）", "1966", "翼型逆設計理論", true, SATO_CAPABILITIES,
               "上記の英語論文版（Trans. Japan Soc. Aero. Space Sci. Vol.9 No.14）です。"
               "理論は同一で、後縁を z=0 に置いた座標系と式番号が異なります。「逆翼型設計」タブで使用します。",
               true),
    SolverSpec("mizuno_bem", "水野BEMコード", "SNG_B", "線形分布渦・境界要素法", true,
               {"CL–迎角", "循環", "渦強度γ", "全翼型バッチ"},
               "付録2.3 SNG_B.PASを再実装した非粘性境界要素法。最大49要素で解析します。"),
    SolverSpec("lighthill", "Lighthillコード", "R&M 2112", "翼型逆設計理論", true,
               {"指定速度分布", "翼型逆設計", "C_L–迎角", "C_m0"},
               "Lighthill「A New Method of Two-dimensional Aerodynamic Design」(A.R.C. R&M No.2112, 1945)。"
               "log(q0)(θ)のFourier級数から式(7)→式(10)→式(8)の順で翼型を逆設計します。"
               "「逆翼型設計」タブで使用します。",
               true),
};

const SolverSpec& get_solver(const std::string& key) {
    for (const auto& spec : SOLVERS) {
        if (spec.key == key) return spec;
    }
    throw InvalidValue("解析エンジンが見つかりません: " + key);
}

}  // namespace halvane

size_t std::hash<halvane::SolverSpec>::operator()(const halvane::SolverSpec& s) const noexcept {
    size_t h = std::hash<std::string>{}(s.key);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(s.name));
    mix(std::hash<std::string>{}(s.version));
    mix(std::hash<std::string>{}(s.category));
    mix(std::hash<bool>{}(s.available));
    for (const auto& c : s.capabilities) mix(std::hash<std::string>{}(c));
    mix(std::hash<std::string>{}(s.description));
    mix(std::hash<bool>{}(s.design_only));
    return h;
}
