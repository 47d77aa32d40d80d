#include "app/references.h"

#include "common/text.h"

namespace halvane {

// The fonts named first are those the pages were designed with; the Noto
// family stands in for them on Linux.
const char* const REFERENCE_PAGE_STYLE =
    "<style>body{font-family:'Segoe UI','Yu Gothic UI','Noto Sans CJK JP',sans-serif;font-size:10.5pt;"
    "color:#17243a;}h2{color:#174f8f;margin:4px 0 12px 0;}table{border-collapse:collapse;width:100%;}"
    "td{vertical-align:top;padding:9px 8px;border-bottom:1px solid #d6deea;line-height:1.45;}"
    "td.num{width:28px;text-align:right;color:#53708f;font-weight:bold;}</style><h2>";

namespace {

const References REFERENCES_EN = {
    {"Airfoil Analysis",
     {
         {"XFOIL",
          "M. Drela, \"XFOIL: An Analysis and Design System for Low Reynolds Number Airfoils,\" in T. J. "
          "Mueller (ed.), Low Reynolds Number Aerodynamics, Lecture Notes in Engineering 54, Springer-Verlag, "
          "1989, pp. 1-12.\n"
          "M. Drela and H. Youngren, XFOIL 6.99, program and user guide, MIT, 2013. The program runs it as an "
          "external process (the Debian xfoil package)."},
         {"ISES",
          "M. Drela and M. B. Giles, \"Viscous-Inviscid Analysis of Transonic and Low Reynolds Number "
          "Airfoils,\" AIAA Journal, Vol. 25, No. 10, 1987, pp. 1347-1355."},
         {"Theodorsen-Garrick theory",
          "T. Theodorsen and I. E. Garrick, \"General Potential Theory of Arbitrary Wing Sections,\" NACA "
          "Report No. 452, 1933."},
         {"Eppler code",
          "R. Eppler, Airfoil Design and Data, Springer-Verlag, Berlin, 1990, with the code of the PC program "
          "PROFIL 1.1.\n"
          "R. Eppler and D. M. Somers, \"A Computer Program for the Design and Analysis of Low-Speed "
          "Airfoils,\" NASA TM-80210, 1980."},
         {"Imai's theory of arbitrary airfoils",
          "I. Imai, the theory of arbitrary airfoils by successive conformal mapping (in Japanese), 1942.\n"
          "I. Imai, Conformal Mapping and Its Applications (in Japanese), Iwanami Shoten, 1979."},
         {"Mizuno BEM",
          "The Mizuno analysis of the flow around an arbitrary airfoil with distributed vortices: program "
          "SNG_B.PAS, Appendix 2.3 of an introductory book on numerical flow analysis (in Japanese)."},
         {"UIUC airfoil coordinates",
          "M. S. Selig et al., UIUC Airfoil Coordinates Database, Applied Aerodynamics Group, University of "
          "Illinois at Urbana-Champaign, https://m-selig.ae.illinois.edu/ads/coord_database.html"},
         {"Wing theory",
          "A textbook of wing theory (in Japanese), 1956: conformal mapping of wing sections and the "
          "lifting-line theory."},
         {"Moriya's arbitrary-airfoil methods",
          "T. Moriya, an introductory textbook of aerodynamics (in Japanese), 1967.\n"
          "T. Moriya, journal paper on the potential theory of arbitrary wing sections (in Japanese), 1937.\n"
          "T. Moriya, journal paper on the pressure distribution of arbitrary wing sections (in Japanese), 1938.\n"
          "T. Moriya, journal paper on the calculation of arbitrary wing sections (in Japanese), 1940.\n"
          "T. Moriya, journal paper on the design of wing sections (in Japanese), 1942."},
         {"Moriguchi's method",
          "S. Moriguchi, two-dimensional potential theory of arbitrary airfoils by a characteristic "
          "calculation (in Japanese), 1938."},
         {"Theory of Wing Sections",
          "I. H. Abbott and A. E. von Doenhoff, Theory of Wing Sections, Including a Summary of Airfoil Data, "
          "Dover Publications, New York, 1959."},
         {"Lighthill's design method",
          "M. J. Lighthill, \"A New Method of Two-Dimensional Aerodynamic Design,\" A.R.C. R&M No. 2112, "
          "1945."},
         {"Sato's exact inverse design",
          "Sato, design of airfoils for a prescribed pressure distribution (doctoral dissertation, in "
          "Japanese), 1965; exact design of airfoils for a specified velocity distribution, 1966.\n"
          "An aircraft-design textbook (in Japanese) with the method's derivation."},
         {"High-lift airfoil design",
          "R. H. Liebeck, \"Design of Subsonic Airfoils for High Lift,\" Journal of Aircraft, Vol. 15, No. 9, "
          "1978, pp. 547-561."},
         {"Extension of the Imai code",
          "Doctoral dissertation (in Japanese) extending the Imai code to local disturbances and to "
          "three-dimensional separation on a wing surface, 1986."},
         {"Lift slopes with the boundary layer",
          "D. A. Spence and J. A. Beasley, \"The Calculation of Lift Slopes, Allowing for Boundary Layer, with "
          "Applications to the RAE 101 and 104 Aerofoils,\" A.R.C. R&M No. 3137, 1958."},
     }},
    {"Propellers / Rotors",
     {
         {"Larrabee's minimum-induced-loss design",
          "E. E. Larrabee, \"Practical Design of Minimum Induced Loss Propellers,\" SAE Technical Paper "
          "790585, 1979."},
         {"Harada's low-Reynolds-number propellers",
          "Harada, design of propellers in the low-Reynolds-number range, JAXA Research and Development "
          "Report JAXA-RR-06-032, 2007 (Japanese and English editions)."},
         {"Helicoidal vortex model",
          "Optimization of propellers with a helicoidal vortex model (paper), 2000."},
         {"Adkins-Liebeck design",
          "C. N. Adkins and R. H. Liebeck, \"Design of Optimum Propellers,\" Journal of Propulsion and Power, "
          "Vol. 10, No. 5, 1994, pp. 676-682."},
         {"Local momentum theory",
          "The local momentum theory and its extension to a deformed-wake model, NAL TR-657, National "
          "Aerospace Laboratory, 1981."},
         {"Propeller lifting line (Moriya solution)",
          "The propeller lifting-line method built on the Moriya solution, from a textbook section on fluid "
          "mechanics solved with spreadsheets, and its workbook."},
         {"Unsteady local momentum theory",
          "Unsteady aerodynamic forces on rotary wings by the local momentum theory (paper), 1979."},
         {"Low-Reynolds-number propeller test",
          "A wind-tunnel test of a propeller at low Reynolds numbers, NAL TR-1071, National Aerospace "
          "Laboratory, 1990."},
         {"Betz-Prandtl optimum propeller",
          "A. Betz, \"Schraubenpropeller mit geringstem Energieverlust,\" with an appendix by L. Prandtl, "
          "Nachrichten der Gesellschaft der Wissenschaften zu Göttingen, Mathematisch-Physikalische Klasse, "
          "1919."},
         {"Goldstein's vortex theory",
          "S. Goldstein, \"On the Vortex Theory of Screw Propellers,\" Proceedings of the Royal Society of "
          "London, Series A, Vol. 123, 1929, pp. 440-465."},
         {"Propeller aerodynamics review",
          "Q. R. Wald, \"The Aerodynamics of Propellers,\" Progress in Aerospace Sciences, Vol. 42, 2006, "
          "pp. 85-128."},
         {"Ideal circulation methods",
          "A comparison of methods for computing the ideal circulation distribution on a propeller (paper)."},
         {"Quorvel",
          "Quorvel, an outside program for the design of low-Reynolds-number propellers; the propeller design "
          "methods port its calculation."},
     }},
    {"Wing / Aircraft Aerodynamics",
     {
         {"Schrenk's approximation",
          "O. Schrenk, \"A Simple Approximation Method for Obtaining the Spanwise Lift Distribution,\" NACA "
          "TM-948, 1940."},
         {"Tani's mean-value method",
          "I. Tani, the mean-value method for the spanwise lift distribution (in Japanese).\n"
          "The integral term of Prandtl's equation is replaced by weighted values at chosen span stations and "
          "solved by successive approximation."},
         {"Lippisch's method",
          "A. Lippisch, a method for the calculation of the spanwise lift distribution, 1935."},
         {"Lotz's method",
          "I. Lotz, \"Berechnung der Auftriebsverteilung beliebig geformter Flügel,\" Zeitschrift für "
          "Flugtechnik und Motorluftschiffahrt, Vol. 22, 1931."},
         {"Lifting-surface theory",
          "An aerodynamics textbook, 3rd edition, Section 3.12 on lifting-surface theory, Eqs. (3.142) to "
          "(3.171). The Zudezuz tab (Prandtl's Fourier-series lifting line) and the textbook vortex-lattice "
          "tab both follow it."},
         {"Mutterperl's swept-wing loading",
          "W. Mutterperl, \"The Calculation of Span Load Distributions on Swept-Back Wings,\" NACA TN 834, "
          "1941.\n"
          "The downwash on the three-quarter-chord line is solved by four-point collocation."},
         {"Falkner's method",
          "V. M. Falkner, \"The Calculation of Aerodynamic Loading on Surfaces of Any Shape,\" A.R.C. R&M "
          "No. 1910, 1943.\n"
          "Four chordwise rows with 76 or 84 horseshoe vortices."},
         {"Multhopp's method",
          "H. Multhopp, \"Die Berechnung der Auftriebsverteilung von Tragflügeln,\" Luftfahrtforschung, "
          "Vol. 15, 1938.\n"
          "The appendix on Multhopp's method in an aircraft-design textbook (in Japanese)."},
         {"Linear Weissinger method",
          "The appendix on the linear Weissinger method in an aircraft-design textbook (in Japanese).\n"
          "J. Weissinger, \"The Lift Distribution of Swept-Back Wings,\" NACA TM 1120, 1947."},
         {"Sivells-Neely lifting line",
          "J. C. Sivells and R. H. Neely, \"Method for Calculating Wing Characteristics by Lifting-Line "
          "Theory Using Nonlinear Section Lift Data,\" NACA TN 1269, 1947."},
         {"Extended lifting line",
          "A. M. Wickenheiser and E. Garcia, \"Aerodynamic Modeling of Morphing Wings Using an Extended "
          "Lifting-Line Analysis,\" Journal of Aircraft, Vol. 44, No. 1, 2007."},
         {"Quasi-vortex-lattice method",
          "C. E. Lan, \"A Quasi-Vortex-Lattice Method in Thin Wing Theory,\" Journal of Aircraft, Vol. 11, "
          "No. 9, 1974."},
         {"SUSCAP",
          "SUSCAP, a subsonic panel program for the pressure distribution of aircraft configurations, NAL "
          "SP-3, National Aerospace Laboratory."},
         {"Nonplanar optimum wings (TR-797)",
          "Optimum design of nonplanar wings for a given lift and root bending moment, NAL TR-797, National "
          "Aerospace Laboratory.\n"
          "The program extends it with image vortices for ground effect."},
         {"Jones's second-order optimum loading",
          "R. T. Jones, \"The Spanwise Distribution of Lift for Minimum Induced Drag of Wings Having a Given "
          "Lift and a Given Bending Moment,\" NACA TN 2249, 1950.\n"
          "Harada, analytical planforms of minimum induced drag under a structural-weight constraint."},
         {"Flight mechanics",
          "An introductory textbook on aircraft flight mechanics (in Japanese)."},
     }},
    {"Structures",
     {
         {"Wooden box spar",
          "A book on building a glider's wooden box spar with strength calculations in spreadsheets, "
          "version 1.1, 2005.\n"
          "Companion worksheets: wing shear-force and bending-moment diagrams; resolution of the loads into "
          "normal and tangential components; wing loads; weight distribution; box-spar sizing."},
         {"Finite-element method",
          "C. A. Felippa, Department of Aerospace Engineering Sciences, University of Colorado Boulder.\n"
          "Introduction to Finite Element Methods, course notes, "
          "https://www.colorado.edu/engineering/CAS/courses.d/IFEM.d/"},
     }},
    {"Fuselage",
     {
         {"Aircraft structural design",
          "A book on the structural design of aircraft: its theory and mechanisms (in Japanese)."},
         {"Surface fairing (Shimamoto, Kojima)",
          "Shimamoto's surface-fairing method with Kojima's formula, from the appendix of an aircraft-design "
          "textbook (in Japanese).\n"
          "Each cross-section is z/b = [1-(y/a)^m]^n; a, b, z0, m and n vary smoothly along the body, so "
          "that the whole fuselage surface is one function."},
         {"Pressures around the fuselage",
          "The pressures around the fuselage are solved with SUSCAP and with PROGRAM No. 14 of Katz and "
          "Plotkin; the Katz solver first removes the panels buried inside another component, because the "
          "display meshes interpenetrate.\n"
          "SUSCAP, subsonic panel program, NAL SP-3."},
         {"Low-Speed Aerodynamics",
          "J. Katz and A. Plotkin, Low-Speed Aerodynamics, 2nd edition, Cambridge University Press, 2001: the "
          "three-dimensional panel formulation and PROGRAM No. 14 (constant-strength source and doublet "
          "panels with the internal Dirichlet condition)."},
     }},
    {"Flight Dynamics",
     {
         {"Mechanical dynamics with spreadsheets",
          "A book on the dynamics of mechanical systems solved with spreadsheets, with its macro flight "
          "simulator (in Japanese). The Zephrim 3-DOF and 6-DOF engines follow its equations of motion and "
          "tail control."},
         {"Physics for Game Developers",
          "D. M. Bourg, Physics for Game Developers, O'Reilly, 2001: the aircraft and quaternion examples "
          "(chapters 7 and 15), which the game-oriented 6-DOF engine follows."},
         {"Hang-glider flight dynamics",
          "M. V. Cook and M. Spottiswoode, \"Modelling the Flight Dynamics of the Hang Glider,\" The "
          "Aeronautical Journal, 2006: Eqs. (18) to (25), pilot weight shift and the coupled motion of wing "
          "and pilot."},
         {"Nonlinear 6-DOF engine",
          "Nonlinear Weissinger circulation iteration on XFOIL polars at the local Reynolds numbers: A. M. "
          "Wickenheiser and E. Garcia, extended nonlinear lifting-line method for aerodynamic modeling of "
          "reconfigurable aircraft (AIAA paper), coupled to the improved six-degree-of-freedom equations of "
          "the book of entry 1."},
         {"Integration",
          "The point-mass 3-DOF engine uses sub-stepped Euler integration; the Zephrim 3-DOF and 6-DOF engines "
          "and the nonlinear 6-DOF engine fourth-order Runge-Kutta; the game-oriented 6-DOF engine quaternion "
          "states with sub-stepped Euler integration."},
     }},
    {"Trajectory Optimization",
     {
         {"SCGRA",
          "A. Miele and T. Wang, sequential conjugate gradient-restoration algorithm for optimal-control "
          "problems with non-differential constraints and general boundary conditions, Part I, 1980."},
         {"Maximum-range flight near the ground",
          "A thesis on maximum-range glider flight near the ground treated as an optimal-control problem, "
          "1996."},
         {"SCGRA3 paper model",
          "The 1996 paper on maximum-distance glider flight behind the SCGRA3 paper model (a paper file "
          "supplied by the user)."},
         {"DCNLP",
          "Direct methods for optimal-control problems applied to glider flight: cubic Hermite interpolation, "
          "direct collocation and nonlinear programming.\n"
          "C. R. Hargraves and S. W. Paris, \"Direct Trajectory Optimization Using Nonlinear Programming and "
          "Collocation,\" Journal of Guidance, Control, and Dynamics, Vol. 10, No. 4, 1987."},
         {"Applied Optimal Control",
          "A. E. Bryson and Y.-C. Ho, Applied Optimal Control, Hemisphere Publishing, 1975."},
         {"Genetic flight-path optimization",
          "Articles on the flight-path optimization of competition gliders by a genetic algorithm.\n"
          "Articles on the same problem solved by a multi-objective genetic algorithm."},
     }},
    {"Software / Data",
     {
         {"C++",
          "ISO/IEC 14882:2020, Programming languages - C++ (C++20), and the reference of its standard "
          "library."},
         {"Qt 6",
          "The Qt Company, Qt 6 documentation (Widgets, OpenGL widgets, concurrency, settings), "
          "https://doc.qt.io/qt-6/"},
         {"OpenGL and quaternions",
          "M. Segal and K. Akeley, The OpenGL Graphics System: A Specification, Version 2.1, 2006 (the "
          "fixed-function pipeline).\n"
          "K. Shoemake, \"Animating Rotation with Quaternion Curves,\" SIGGRAPH '85, Computer Graphics, "
          "Vol. 19, No. 3, 1985."},
         {"Numerical libraries",
          "Eigen 3.4 (linear algebra), Boost.Math and Boost.Odeint (special functions and ordinary "
          "differential equations), and NLopt (nonlinear optimization), with their documentation."},
         {"Mesh files",
          "The STL format of 3D Systems (binary triangle meshes), written by the program's own mesh writer "
          "for the STL export, and the legacy VTK format for shell results."},
         {"SQLite",
          "SQLite 3 documentation: the C interface, transactions and the online backup, "
          "https://www.sqlite.org/docs.html"},
         {"Venue material",
          "Drawings of the Kohan Swimming Beach venue, the platform regulations, site photographs and material "
          "supplied by the user, used to model the shoreline, pier, launch platform and competition "
          "displays."},
     }},
};

const References REFERENCES_JA = {
    {"翼型解析",
     {
         {"XFOIL",
          "M. Drela, \"XFOIL: An Analysis and Design System for Low Reynolds Number Airfoils,\" T. J. Mueller "
          "編, Low Reynolds Number Aerodynamics, Lecture Notes in Engineering 54, Springer-Verlag, 1989, "
          "pp. 1-12.\n"
          "M. Drela, H. Youngren, XFOIL 6.99（プログラムと使用説明書）, MIT, 2013. 本ソフトは外部プロセス"
          "（Debian の xfoil パッケージ）として実行します。"},
         {"ISES",
          "M. Drela, M. B. Giles, \"Viscous-Inviscid Analysis of Transonic and Low Reynolds Number "
          "Airfoils,\" AIAA Journal, Vol. 25, No. 10, 1987, pp. 1347-1355."},
         {"Theodorsen・Garrick の理論",
          "T. Theodorsen, I. E. Garrick, \"General Potential Theory of Arbitrary Wing Sections,\" NACA Report "
          "No. 452, 1933."},
         {"Eppler コード",
          "R. Eppler, Airfoil Design and Data, Springer-Verlag, 1990（PC プログラム PROFIL 1.1 のコードつき）.\n"
          "R. Eppler, D. M. Somers, \"A Computer Program for the Design and Analysis of Low-Speed "
          "Airfoils,\" NASA TM-80210, 1980."},
         {"今井の任意翼型理論",
          "今井功, 逐次等角写像による任意翼型の理論, 1942.\n"
          "今井功, 『等角写像とその応用』, 岩波書店, 1979."},
         {"水野 BEM",
          "水野による分布渦を用いた任意翼型まわりの流れの解析：数値流体解析の入門書の付録 2.3 のプログラム "
          "SNG_B.PAS."},
         {"UIUC 翼型座標",
          "M. S. Selig ほか, UIUC Airfoil Coordinates Database, イリノイ大学 応用空気力学グループ, "
          "https://m-selig.ae.illinois.edu/ads/coord_database.html"},
         {"翼理論",
          "翼理論の教科書, 1956：翼型の等角写像と揚力線理論."},
         {"守屋の任意翼型の方法",
          "守屋富次郎, 空気力学の入門教科書, 1967.\n"
          "守屋富次郎, 任意翼型のポテンシャル理論に関する論文, 1937.\n"
          "守屋富次郎, 任意翼型の圧力分布に関する論文, 1938.\n"
          "守屋富次郎, 任意翼型の計算法に関する論文, 1940.\n"
          "守屋富次郎, 翼型の設計に関する論文, 1942."},
         {"森口の方法",
          "森口繁一, 特性計算による任意翼型の二次元ポテンシャル理論, 1938."},
         {"Theory of Wing Sections",
          "I. H. Abbott, A. E. von Doenhoff, Theory of Wing Sections, Including a Summary of Airfoil Data, "
          "Dover Publications, 1959."},
         {"Lighthill の設計法",
          "M. J. Lighthill, \"A New Method of Two-Dimensional Aerodynamic Design,\" A.R.C. R&M No. 2112, "
          "1945."},
         {"佐藤の厳密逆設計",
          "佐藤, 指定圧力分布をもつ翼型の設計（博士論文）, 1965；指定速度分布をもつ翼型の厳密設計, 1966.\n"
          "方法の導出を載せた航空機設計の教科書."},
         {"高揚力翼型の設計",
          "R. H. Liebeck, \"Design of Subsonic Airfoils for High Lift,\" Journal of Aircraft, Vol. 15, "
          "No. 9, 1978, pp. 547-561."},
         {"今井コードの拡張",
          "今井コードを局所的な乱れと翼面上の三次元はく離に拡張した博士論文, 1986."},
         {"境界層を考えた揚力傾斜",
          "D. A. Spence, J. A. Beasley, \"The Calculation of Lift Slopes, Allowing for Boundary Layer, with "
          "Applications to the RAE 101 and 104 Aerofoils,\" A.R.C. R&M No. 3137, 1958."},
     }},
    {"プロペラ・回転翼",
     {
         {"Larrabee の誘導損失最小設計",
          "E. E. Larrabee, \"Practical Design of Minimum Induced Loss Propellers,\" SAE Technical Paper "
          "790585, 1979."},
         {"原田の低レイノルズ数プロペラ",
          "原田, 低レイノルズ数領域におけるプロペラの設計, 宇宙航空研究開発機構研究開発報告 "
          "JAXA-RR-06-032, 2007（和文版と英文版）."},
         {"らせん渦モデル",
          "らせん渦モデルによるプロペラの最適化（論文）, 2000."},
         {"Adkins・Liebeck の設計",
          "C. N. Adkins, R. H. Liebeck, \"Design of Optimum Propellers,\" Journal of Propulsion and Power, "
          "Vol. 10, No. 5, 1994, pp. 676-682."},
         {"局所運動量理論",
          "局所運動量理論とその変形後流モデルへの拡張, 航空宇宙技術研究所報告 NAL TR-657, 1981."},
         {"プロペラ揚力線（守屋解）",
          "表計算ソフトで解く流体力学の教科書の節にある、守屋解にもとづくプロペラ揚力線の方法と、その計算シート."},
         {"非定常の局所運動量理論",
          "局所運動量理論による回転翼の非定常空気力（論文）, 1979."},
         {"低レイノルズ数のプロペラ試験",
          "低レイノルズ数におけるプロペラの風洞試験, 航空宇宙技術研究所報告 NAL TR-1071, 1990."},
         {"Betz・Prandtl の最適プロペラ",
          "A. Betz, \"Schraubenpropeller mit geringstem Energieverlust,\" L. Prandtl の付録つき, Nachrichten "
          "der Gesellschaft der Wissenschaften zu Göttingen, Mathematisch-Physikalische Klasse, 1919."},
         {"Goldstein の渦理論",
          "S. Goldstein, \"On the Vortex Theory of Screw Propellers,\" Proceedings of the Royal Society of "
          "London, Series A, Vol. 123, 1929, pp. 440-465."},
         {"プロペラ空力の総説",
          "Q. R. Wald, \"The Aerodynamics of Propellers,\" Progress in Aerospace Sciences, Vol. 42, 2006, "
          "pp. 85-128."},
         {"理想循環の計算法",
          "プロペラの理想循環分布を求める方法の比較（論文）."},
         {"Quorvel",
          "Quorvel：低レイノルズ数プロペラを設計する外部のプログラム。本ソフトのプロペラ設計はその計算を移植しています."},
     }},
    {"主翼・全機空力",
     {
         {"Schrenk の近似法",
          "O. Schrenk, \"A Simple Approximation Method for Obtaining the Spanwise Lift Distribution,\" NACA "
          "TM-948, 1940."},
         {"谷の平均値法",
          "谷一郎, 翼幅方向揚力分布の平均値法.\n"
          "Prandtl の積分方程式の積分項を、選んだ翼幅位置での重みつきの値で置き換え、逐次近似で解きます."},
         {"Lippisch の方法",
          "A. Lippisch, 翼幅方向揚力分布の計算法, 1935."},
         {"Lotz の方法",
          "I. Lotz, \"Berechnung der Auftriebsverteilung beliebig geformter Flügel,\" Zeitschrift für "
          "Flugtechnik und Motorluftschiffahrt, Vol. 22, 1931."},
         {"揚力面理論",
          "空気力学の教科書 第 3 版, 3.12 節 揚力面理論, 式 (3.142)〜(3.171)。Zudezuz タブ（Prandtl の"
          "フーリエ級数揚力線）と教科書の渦格子法タブはどちらもこれに従います."},
         {"Mutterperl の後退翼荷重",
          "W. Mutterperl, \"The Calculation of Span Load Distributions on Swept-Back Wings,\" NACA TN 834, "
          "1941.\n"
          "3/4 翼弦線上の吹下しを 4 点の選点法で解きます."},
         {"Falkner の方法",
          "V. M. Falkner, \"The Calculation of Aerodynamic Loading on Surfaces of Any Shape,\" A.R.C. R&M "
          "No. 1910, 1943.\n"
          "翼弦方向 4 列、76 または 84 個の馬蹄渦を使います."},
         {"Multhopp の方法",
          "H. Multhopp, \"Die Berechnung der Auftriebsverteilung von Tragflügeln,\" Luftfahrtforschung, "
          "Vol. 15, 1938.\n"
          "航空機設計の教科書の付録「Multhopp の方法」."},
         {"Weissinger の線形法",
          "航空機設計の教科書の付録「Weissinger の線形法」.\n"
          "J. Weissinger, \"The Lift Distribution of Swept-Back Wings,\" NACA TM 1120, 1947."},
         {"Sivells・Neely の揚力線",
          "J. C. Sivells, R. H. Neely, \"Method for Calculating Wing Characteristics by Lifting-Line Theory "
          "Using Nonlinear Section Lift Data,\" NACA TN 1269, 1947."},
         {"拡張揚力線",
          "A. M. Wickenheiser, E. Garcia, \"Aerodynamic Modeling of Morphing Wings Using an Extended "
          "Lifting-Line Analysis,\" Journal of Aircraft, Vol. 44, No. 1, 2007."},
         {"準渦格子法",
          "C. E. Lan, \"A Quasi-Vortex-Lattice Method in Thin Wing Theory,\" Journal of Aircraft, Vol. 11, "
          "No. 9, 1974."},
         {"SUSCAP",
          "SUSCAP：機体形状の圧力分布を求める亜音速パネル法プログラム, 航空宇宙技術研究所 NAL SP-3."},
         {"非平面翼の最適設計（TR-797）",
          "与えられた揚力と翼根曲げモーメントに対する非平面翼の最適設計, 航空宇宙技術研究所報告 NAL TR-797.\n"
          "本ソフトでは地面効果のための鏡像渦を加えて拡張しています."},
         {"Jones の 2 次の最適荷重",
          "R. T. Jones, \"The Spanwise Distribution of Lift for Minimum Induced Drag of Wings Having a Given "
          "Lift and a Given Bending Moment,\" NACA TN 2249, 1950.\n"
          "原田, 構造重量の制約のもとで誘導抵抗が最小となる平面形の解析解."},
         {"飛行力学",
          "航空機の飛行力学の入門教科書."},
     }},
    {"構造",
     {
         {"木製ボックス桁",
          "表計算ソフトで強度計算をしながらグライダーの木製ボックス桁を作る本, version 1.1, 2005.\n"
          "付属の計算シート：主翼のせん断力図と曲げモーメント図、荷重の法線・接線成分への分解、主翼荷重、重量分布、"
          "ボックス桁の寸法決め."},
         {"有限要素法",
          "C. A. Felippa, コロラド大学ボルダー校 航空宇宙工学科.\n"
          "Introduction to Finite Element Methods（講義資料）, "
          "https://www.colorado.edu/engineering/CAS/courses.d/IFEM.d/"},
     }},
    {"胴体",
     {
         {"航空機の構造設計",
          "航空機の構造設計の本：その理論と仕組み."},
         {"機体表面整形法（嶋本・小島）",
          "小島の式による嶋本の機体表面整形法, 航空機設計の教科書の付録.\n"
          "各断面を z/b = [1-(y/a)^m]^n とし、a, b, z0, m, n を胴体に沿ってなめらかに変えるので、胴体の表面全体が"
          "1 つの関数になります."},
         {"胴体まわりの圧力",
          "胴体まわりの圧力は SUSCAP と Katz・Plotkin の PROGRAM No. 14 で解きます。表示用のメッシュは互いに"
          "食い込むため、Katz のソルバーははじめにほかの部品の中に埋もれたパネルを取り除きます.\n"
          "SUSCAP：亜音速パネル法プログラム, NAL SP-3."},
         {"Low-Speed Aerodynamics",
          "J. Katz, A. Plotkin, Low-Speed Aerodynamics, 2nd edition, Cambridge University Press, 2001：3 次元"
          "パネル法の定式化と PROGRAM No. 14（一定強度の吹出しと二重湧出しのパネル、内部 Dirichlet 条件）."},
     }},
    {"飛行力学",
     {
         {"表計算ソフトで解く機械系の運動力学",
          "表計算ソフトで解く機械系の運動力学の本と、そのマクロによるフライトシミュレータ。Zephrim の 3 自由度・"
          "6 自由度エンジンは、その運動方程式と尾翼の制御に従います."},
         {"Physics for Game Developers",
          "D. M. Bourg, Physics for Game Developers, O'Reilly, 2001：航空機とクォータニオンの例題（7 章と "
          "15 章）。ゲーム向けの 6 自由度エンジンはこれに従います."},
         {"ハンググライダーの飛行力学",
          "M. V. Cook, M. Spottiswoode, \"Modelling the Flight Dynamics of the Hang Glider,\" The "
          "Aeronautical Journal, 2006：式 (18)〜(25)、パイロットの重心移動と、翼とパイロットの連成運動."},
         {"非線形 6 自由度エンジン",
          "局所 Reynolds 数での XFOIL ポーラーによる非線形 Weissinger 循環の反復：A. M. Wickenheiser, "
          "E. Garcia, 形態を変える航空機の空力モデルのための拡張非線形揚力線法（AIAA 論文）。これを 1 番の本の"
          "改良した 6 自由度の運動方程式と組み合わせています."},
         {"積分法",
          "3 自由度質点エンジンはサブステップの Euler 法、Zephrim の 3 自由度・6 自由度エンジンと非線形 6 自由度"
          "エンジンは 4 次の Runge-Kutta 法、ゲーム向け 6 自由度エンジンはクォータニオンの状態量とサブステップの "
          "Euler 法で積分します."},
     }},
    {"飛行経路最適化",
     {
         {"SCGRA",
          "A. Miele, T. Wang, 微分を含まない制約と一般の境界条件をもつ最適制御問題の逐次共役勾配復元法, "
          "Part I, 1980."},
         {"地面近くの最大航続飛行",
          "地面近くのグライダーの最大航続飛行を最適制御問題として扱った学位論文, 1996."},
         {"SCGRA3 の論文モデル",
          "SCGRA3 の論文モデルのもとになった、グライダーの最大飛距離飛行に関する 1996 年の論文"
          "（ユーザー提供の論文ファイル）."},
         {"DCNLP",
          "グライダーの飛行に適用した最適制御問題の直接法：3 次 Hermite 補間、直接コロケーション、非線形計画法.\n"
          "C. R. Hargraves, S. W. Paris, \"Direct Trajectory Optimization Using Nonlinear Programming and "
          "Collocation,\" Journal of Guidance, Control, and Dynamics, Vol. 10, No. 4, 1987."},
         {"Applied Optimal Control",
          "A. E. Bryson, Y.-C. Ho, Applied Optimal Control, Hemisphere Publishing, 1975."},
         {"遺伝的アルゴリズムによる飛行経路最適化",
          "遺伝的アルゴリズムによる競技用グライダーの飛行経路最適化の記事.\n"
          "同じ問題を多目的遺伝的アルゴリズムで解いた記事."},
     }},
    {"ソフトウェア・データ",
     {
         {"C++",
          "ISO/IEC 14882:2020, Programming languages - C++（C++20）と、その標準ライブラリのリファレンス."},
         {"Qt 6",
          "The Qt Company, Qt 6 ドキュメント（ウィジェット、OpenGL ウィジェット、並行処理、設定）, "
          "https://doc.qt.io/qt-6/"},
         {"OpenGL とクォータニオン",
          "M. Segal, K. Akeley, The OpenGL Graphics System: A Specification, Version 2.1, 2006（固定機能"
          "パイプライン）.\n"
          "K. Shoemake, \"Animating Rotation with Quaternion Curves,\" SIGGRAPH '85, Computer Graphics, "
          "Vol. 19, No. 3, 1985."},
         {"数値計算ライブラリ",
          "Eigen 3.4（線形代数）、Boost.Math と Boost.Odeint（特殊関数と常微分方程式）、NLopt（非線形最適化）と"
          "それぞれのドキュメント."},
         {"メッシュファイル",
          "3D Systems の STL 形式（バイナリの三角形メッシュ）。STL 出力は本ソフトのメッシュ書き出しで作ります。"
          "シェルの結果には旧形式の VTK を使います."},
         {"SQLite",
          "SQLite 3 ドキュメント：C インターフェース、トランザクション、オンラインバックアップ, "
          "https://www.sqlite.org/docs.html"},
         {"会場の資料",
          "湖畔水泳場の会場図面、発進台の規定、現地の写真とユーザー提供の資料。湖岸線・桟橋・発進台・競技の表示の"
          "モデル化に使いました."},
     }},
};

}  // namespace

const References& references_ja() { return REFERENCES_JA; }
const References& references_en() { return REFERENCES_EN; }

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#x27;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string reference_page_html(const ReferenceCategory& category) {
    std::string html = REFERENCE_PAGE_STYLE;
    html += html_escape(category.caption);
    html += "</h2><table>";
    int n = 0;
    for (const Reference& entry : category.entries) {
        html += "<tr><td class='num'>" + std::to_string(++n) + "</td><td><b>" + html_escape(entry.label) +
                "</b><br>";
        bool first = true;
        for (const std::string& line : split(entry.citation, "\n")) {
            if (!first) html += "<br>";
            html += html_escape(line);
            first = false;
        }
        html += "</td></tr>";
    }
    html += "</table>";
    return html;
}

std::string references_plain_text(const References& groups) {
    std::string text;
    for (const ReferenceCategory& category : groups) {
        text += "[" + std::string(category.caption) + "]\n";
        int n = 0;
        for (const Reference& entry : category.entries) {
            const std::vector<std::string> lines = split(entry.citation, "\n");
            text += std::to_string(++n) + ". " + std::string(entry.label) + ": " + lines.front() + "\n";
            for (size_t i = 1; i < lines.size(); ++i) text += "    " + lines[i] + "\n";
        }
        text += "\n";
    }
    // No white space at the end of the whole text (it begins with "[").
    return strip(text);
}

}  // namespace halvane
