#include "propeller/ui/view_constants.h"

#include <QStringList>

#include "common/number_text.h"
#include "propeller/coordinate_system.h"

namespace halvane {

const AxisMap<QColor>& AXIS_COLORS() {
    static const AxisMap<QColor> colors = [] {
        AxisMap<QColor> out;
        for (const auto& entry : coordinate_system::MODELING_AXIS_COLORS) {
            out.emplace_back(QString::fromLatin1(entry.axis.data(), static_cast<qsizetype>(entry.axis.size())),
                             QColor(entry.rgb[0], entry.rgb[1], entry.rgb[2]));
        }
        return out;
    }();
    return colors;
}

QString fixed_text(double value, int decimals) {
    return QString::fromStdString(format_fixed(value, decimals));
}

QString viewer_description_text() {
    const QStringList lines = {
        QStringLiteral("プロペラ 3Dビューア (OpenGL + Qt 6 + Eigen)"),
        QString(64, QLatin1Char('=')),
        QString(),
        QStringLiteral("模型飛行機用プロペラ(既定: 10x5 2枚ブレード)の3Dモデルを、"),
        QStringLiteral("OpenGLの固定機能パイプライン(glBegin/glEnd)で描画するビューア。"),
        QStringLiteral("ブレードのねじりは beta(r) = arctan(pitch / (2*pi*r)) の"),
        QStringLiteral("幾何ピッチ分布から生成している。"),
        QString(),
        QStringLiteral("操作方法:"),
        QStringLiteral("  - 左ドラッグ   : 回転 (トラックボール風、クォータニオンで実装 / trackball)"),
        QStringLiteral("  - 左クリック(ブレード上) : プロペラ編集メニュー(諸元/ブレード枚数/回転設定)"),
        QStringLiteral("  - 左クリック(右上の軸コンパス) : クリックした軸方向の標準ビューにスナップ"),
        QStringLiteral("  - 右ドラッグ   : パン (画面平行移動)"),
        QStringLiteral("  - ホイール     : ズーム (視点距離を変更)"),
        QStringLiteral("  - R キー       : 視点をリセット"),
        QStringLiteral("  - W キー / ツールバー / 表示メニュー : ソリッド表示⇔ワイヤーサーフェス表示の切り替え"),
        QStringLiteral("  - スペースキー : プロペラの回転アニメーション 開始/停止"),
        QStringLiteral("  - ESC / Qキー  : 終了"),
        QString(),
        QStringLiteral("必要ライブラリ:"),
        QStringLiteral("  Qt 6 (Widgets, OpenGL Widgets), OpenGL 2.1 + GLU, Eigen 3"),
        QString(),
        QStringLiteral("実行方法:"),
        QStringLiteral("  ./run.sh"),
        QString(),
    };
    return lines.join(QLatin1Char('\n'));
}

}  // namespace halvane
