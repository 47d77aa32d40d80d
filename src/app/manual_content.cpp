// The Japanese pages of the user manual. They are complete web documents that
// also read well in an ordinary browser; the manual window rewrites them for
// Qt's rich-text engine when it shows them.
#include "app/manual_content.h"

namespace halvane {

namespace {

constexpr const char* INTORO = R"HTML(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="UTF-8">
<title>はじめに</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<div class="wrap">
<h1>はじめに</h1>
<p class="lead">Brisane＋Calvet version-0.05　— 湖畔水泳場 滑空・人力機 距離競技シミュレータ</p>

<h2>version-0.05 で新しくなったこと</h2>
<h3>この版の要点</h3>
<p>version-0.05 は、C++ と Qt 6 で全体を書き直した Linux 版です。画面の構成と操作は従来どおりで、計算の中身とデータの形式も引き継いでいます。</p>
<table class="spec">
<tr><th>分野</th><th>変更内容</th></tr>
<tr><td class="k">全体</td><td>C++20・Qt 6・OpenGL 2.1 で再構築し、Linux (Debian 12 など) で動くようにしました。データはすべて SQLite のファイルに保存します。詳しくは <a href="setup.html">動作環境と起動</a> を見てください。</td></tr>
<tr><td class="k">翼型解析</td><td>XFOIL は Debian の <code>xfoil</code> パッケージをそのまま使えます。Qspec 逆設計でカーソルを使って速度分布を書き換えられるようになりました（<a href="airfoil.html#qspec">Qspec逆設計</a>）。</td></tr>
<tr><td class="k">表示</td><td>画面の文字を日本語と英語で切り替えられます（<b>設定 → Language / 言語</b>）。取扱説明書と参考文献も両方の言語で読めます。</td></tr>
<tr><td class="k">並列計算</td><td>重い並列計算は同時に 1 つだけ動かす決まりにしました（<a href="auto.html#parallel">並列計算について</a>）。</td></tr>
</table>

<h2>version-0.04 で新しくなったこと</h2>
<table class="spec">
<tr><th>分野</th><th>変更内容</th></tr>
<tr><td class="k">翼型解析</td><td>Cp 分布の図に境界層と遷移位置を重ねて表示できるようになりました（<a href="airfoil.html#cp">Cp 分布を見る</a>）。解析結果を XFOIL と同じ内容の CSV で書き出せます（<a href="airfoil.html#csv">CSV 書き出し</a>）。</td></tr>
<tr><td class="k">自動計算</td><td>操縦の GA 最適化を追加しました（<a href="auto.html#ga">GA 最適化</a>）。</td></tr>
<tr><td class="k">機体</td><td>主翼を 4 段までの多段平面形にでき、段ごとに翼型を選べます（<a href="config.html">機体データの編集</a>）。</td></tr>
</table>

<h2>version-0.03 で新しくなったこと</h2>
<table class="spec">
<tr><th>分野</th><th>変更内容</th></tr>
<tr><td class="k">シミュレータ</td><td>シーンツリーで発進台の形と桟橋を切り替えられるようになりました（<a href="howto.html#scene">シーンツリー</a>）。</td></tr>
<tr><td class="k">データベース</td><td>機体・プロペラ・飛行記録をデータベースに保存できるようになりました（<a href="config.html">機体データの編集</a>）。</td></tr>
<tr><td class="k">翼型解析</td><td>全翼型バッチ解析を追加しました（<a href="airfoil.html">翼型解析</a>）。</td></tr>
</table>

<h2>Brisane＋Calvet とは</h2>
<p>Brisane＋Calvet は、湖岸にある高さ 10 m の発進台からグライダーや人力飛行機を飛ばし、着水するまでの水平距離を競う <b>滑空距離競技のシミュレータ</b> です。飛ばす機体を設計するための道具も一緒に入っています。</p>
<p>名前の前半 <b>Brisane</b> は翼型の側（2D 翼型データベースと翼型解析）を、後半 <b>Calvet</b> はモデリングとシミュレーションの側（プロペラ・機体の 3D モデリング、空力・構造解析、フライトシミュレータ）を表しています。</p>

<h2>Brisane＋Calvet でできること</h2>
<h3>・翼型を探して解析する</h3>
<p>UIUC 翼型座標データベースの翼型を SQLite のカタログに取り込み、名前・翼厚・キャンバーで探せます。XFOIL と 8 種類の理論解析エンジンで、ポーラー・Cp 分布・境界層を計算します。</p>
<h3>・プロペラと機体をモデリングする</h3>
<p>プロペラ、グライダー、人力飛行機を 3D で表示し、諸元ダイアログや図面上の寸法線で形を変えられます。</p>
<h3>・空力と構造を調べる</h3>
<p>揚力線理論・渦格子法・パネル法など多くの方法で翼幅荷重や空力係数を求め、梁・木製桁・複合材の構造計算もできます。</p>
<h3>・シミュレータで飛ばす</h3>
<p>モデリングした機体をそのまま湖畔水泳場の発進台から飛ばせます。6 種類の飛行エンジンから選べ、飛行は記録と順位とともに保存されます。</p>
<h3>・自動計算と最適化</h3>
<p>飛距離が最大になる翼型と平面形の探索、揚力線理論の比較、飛行経路と操縦の最適化を自動で行います。</p>

<h2>この翔説（取扱説明書）概要の読み方</h2>
<p>上のボタンでページを切り替えます。緑色の文字はリンクで、クリックするとそのページや節に移ります。下の「◀ 戻る」「進む ▶」で見たページをたどれます。</p>
<table class="spec">
<tr><th>ページ</th><th>内容</th></tr>
<tr><td class="k"><a href="setup.html">動作環境と起動</a></td><td>必要な環境、インストール、XFOIL の準備、起動のしかた</td></tr>
<tr><td class="k"><a href="howto.html">使用方法</a></td><td>7 つのモード、メニュー、シミュレータと散策の操作</td></tr>
<tr><td class="k"><a href="airfoil.html">翼型解析</a></td><td>翼型データベース、解析エンジン、Cp 分布、CSV、逆設計</td></tr>
<tr><td class="k"><a href="config.html">機体データの編集</a></td><td>諸元ダイアログ、図面上での編集、データベース</td></tr>
<tr><td class="k"><a href="auto.html">自動計算・最適化</a></td><td>翼型の自動選定、揚力線理論の比較、GA 最適化、並列計算</td></tr>
<tr><td class="k"><a href="tech.html">技術情報</a></td><td>運動方程式、揚力、地面効果、翼型解析の理論、座標系</td></tr>
<tr><td class="k"><a href="faq.html">FAQ</a></td><td>よくある質問と答え</td></tr>
<tr><td class="k"><a href="reserve.html">サポート・その他</a></td><td>連絡先、著作権・免責、参考文献、謝辞</td></tr>
</table>
<div class="note"><b>はじめての方へ</b><br>まず <kbd>Ctrl</kbd>+<kbd>5</kbd> でグライダー シミュレータに切り替え、<kbd>Space</kbd> で発進してみてください。次に <kbd>Ctrl</kbd>+<kbd>3</kbd> でグライダー モデリングに移り、<b>機体(A) → 機体諸元を編集...</b>（<kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>E</kbd>）の「翼幅」を変えて「OK」を押します。もう一度 <kbd>Ctrl</kbd>+<kbd>5</kbd> でシミュレータに戻ると、変えた機体で飛べます。<kbd>Space</kbd> で飛ばすと、設計と飛距離の関係がつかめます。</div>
</div>
</body>
</html>
)HTML";

constexpr const char* SETUP = R"HTML(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="UTF-8">
<title>動作環境と起動</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<div class="wrap">
<h1>動作環境と起動</h1>
<p class="lead">必要な環境・インストール・起動のしかた</p>

<h2>必要な環境</h2>
<table class="spec">
<tr><td class="k">OS</td><td>64 ビットの Linux（Debian 12 で動作を確認しています）</td></tr>
<tr><td class="k">画面</td><td>OpenGL 2.1 以上（互換プロファイル）が使えるグラフィックス。横 1280 × 縦 800 ピクセル以上を推奨します</td></tr>
<tr><td class="k">CPU・メモリ</td><td>4 コア以上・8 GB 以上を推奨します。全翼型バッチや GA 探索は論理プロセッサの数だけ速くなります</td></tr>
<tr><td class="k">ライブラリ</td><td>Qt 6、SQLite 3、Eigen、Boost、NLopt、libzip など（インストールの手順で自動的に入ります）</td></tr>
<tr><td class="k">外部プログラム</td><td>XFOIL 6.99（Debian の <code>xfoil</code> パッケージ）。なくても起動できますが、XFOIL を使う解析はできません（<a href="#xfoil">このソフトウェアを使う前に</a>）</td></tr>
<tr><td class="k">フォント</td><td>日本語の表示に Noto Sans CJK JP（<code>fonts-noto-cjk</code>）を使います</td></tr>
</table>

<h2>インストール</h2>
<p>ソースの一式を、書き込みのできるフォルダに展開します。フォルダの中で次を実行すると、足りない Debian パッケージを入れ、Release 構成でビルドして起動します。</p>
<pre>./run.sh</pre>
<p>パッケージを入れるところだけ管理者の権限（<code>sudo</code>）が必要です。2 回目からは、変更のあったところだけがビルドされます。</p>
<div class="note"><b>データの置き場所</b><br>データベースのファイルは実行ファイル <code>halvane</code> と同じフォルダに作られます。そのフォルダに書き込みができないときは、<code>~/.local/share/BrisaneCalvet</code>（環境変数 <code>XDG_DATA_HOME</code> を決めてあれば、そのフォルダの下の <code>BrisaneCalvet</code>）に作られます。</div>

<h2 id="xfoil">このソフトウェアを使う前に</h2>
<p>翼型解析の標準エンジン XFOIL は、このソフトウェアには含まれていない外部プログラムです。Debian では次の 1 行で入ります。</p>
<pre>sudo apt install xfoil</pre>
<p>XFOIL は次の順に探されます。</p>
<ol>
<li>翼型解析のモード（<kbd>Ctrl</kbd>+<kbd>1</kbd>）のメニュー <b>設定 → xfoil.exeの場所を指定…</b> で指定したファイル</li>
<li>環境変数 <code>XFOIL_PATH</code> に書いたファイル</li>
<li>実行ファイルと同じフォルダにある <code>xfoil</code></li>
<li>コマンドの検索パス（<code>PATH</code>）にある <code>xfoil</code>（パッケージで入れた場合は <code>/usr/bin/xfoil</code>）</li>
</ol>
<p>見つかったかどうかは、同じメニューの「XFOILの検出状況…」で確かめられます。XFOIL の説明書と元の配布物は作者のサイト（<a href="https://web.mit.edu/drela/Public/web/xfoil/">XFOIL Subsonic Airfoil Development System</a>）にあります。</p>
<div class="warn"><b>注意</b><br>XFOIL は MIT の Mark Drela と Harold Youngren による GPL のプログラムです。使い方と配布の条件は XFOIL の文書（<a href="https://web.mit.edu/drela/Public/web/xfoil/xfoil_doc.txt">xfoil_doc.txt</a>）に従ってください。</div>

<h2>起動</h2>
<p><code>./run.sh</code> で起動するほか、ビルドしたフォルダの <code>bin/halvane</code> を直接起動することもできます。起動すると「ソフトウェア起動中...」のスプラッシュ画面が出て、プロペラ モデリングのモードでメイン画面が開きます。</p>
<p><code>bin/halvane --propeller-viewer</code>（または <code>./run.sh --propeller-viewer</code>）で起動すると、プロペラの3D表示だけの単独ビューアが開きます。このビューアでは Esc と Q でウィンドウが閉じます。</p>
<p>XFOIL が見つからなくても起動はできます。XFOIL を使う解析を始めたときに、見つからないことが知らされます（<a href="#xfoil">このソフトウェアを使う前に</a>）。</p>
<p>画面の言語は前回選んだものになります。はじめては日本語です。<b>設定 → Language / 言語</b> で英語に切り替えられ、次回の起動でもその言語で開きます。</p>

<h2>同梱されているファイル</h2>
<p>次のファイルは、それを使う機能をはじめて使ったとき（多くははじめて起動したとき）に、実行ファイルと同じフォルダに作られます（そこに書き込みができないときは、上のデータの置き場所に作られ、モデリングツリーの図柄はユーザーのキャッシュのフォルダ <code>~/.cache</code> の下に作られます）。</p>
<pre>bin/
  halvane              実行ファイル
  airfoils.sqlite3     翼型カタログ（翼型・座標・解析結果）
  propeller.db         プロペラのデータベース
  glider.db            グライダーのデータベース
  hpa.db               人力飛行機のデータベース
  gliderSIM.db         グライダーの飛行記録
  hpaSIM.db            人力飛行機の飛行記録
  autocalc.db          自動計算の結果
  .tree_icons/         モデリングツリーの図柄</pre>
<p>翼型の座標は、UIUC 翼型座標データベースの Selig 形式ファイルを「UIUC DATフォルダを取り込む…」でカタログに取り込みます。取り込むときに座標の不具合を自動で直すこともできます（<a href="airfoil.html#clean">解析データの整理</a>）。</p>

<h2>画面が下で切れてしまうとき</h2>
<p>大きな計算画面は、画面の使える範囲に収まる大きさで開き、中央に置かれます。それでもボタンが画面の外に出てしまうときは、次を試してください。</p>
<ul>
<li>ウインドウのタイトルバーをダブルクリックして最大化する。</li>
<li>表示の倍率を下げて起動する：<code>QT_SCALE_FACTOR=0.8 ./bin/halvane</code></li>
<li>デスクトップの設定で画面の拡大率を下げる。</li>
</ul>
</div>
</body>
</html>
)HTML";

constexpr const char* HOWTO = R"HTML(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="UTF-8">
<title>使用方法</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<div class="wrap">
<h1>使用方法</h1>
<p class="lead">モードの切り替え・メニュー・キー操作</p>

<h2>7 つのモード</h2>
<p>メイン画面は 7 つのモードを切り替えて使います。<b>モード(M)</b> メニューか、次のキーで切り替えます。</p>
<table class="spec">
<tr><th>キー</th><th>モード</th><th>内容</th></tr>
<tr><td class="k"><kbd>Ctrl</kbd>+<kbd>1</kbd></td><td>airfoil解析</td><td>2D 翼型データベースと翼型解析（<a href="airfoil.html">翼型解析</a>）</td></tr>
<tr><td class="k"><kbd>Ctrl</kbd>+<kbd>2</kbd></td><td>プロペラ モデリング</td><td>プロペラの 3D モデリングと設計</td></tr>
<tr><td class="k"><kbd>Ctrl</kbd>+<kbd>3</kbd></td><td>グライダー モデリング</td><td>グライダーの 3D モデリングと解析</td></tr>
<tr><td class="k"><kbd>Ctrl</kbd>+<kbd>4</kbd></td><td>人力飛行機 モデリング</td><td>機首にプロペラを載せた人力飛行機のモデリング</td></tr>
<tr><td class="k"><kbd>Ctrl</kbd>+<kbd>5</kbd></td><td>グライダー シミュレータ</td><td>湖畔水泳場でグライダーを飛ばす</td></tr>
<tr><td class="k"><kbd>Ctrl</kbd>+<kbd>6</kbd></td><td>人力プロペラ シミュレータ</td><td>ペダルを漕いで人力飛行機を飛ばす</td></tr>
<tr><td class="k"><kbd>Ctrl</kbd>+<kbd>7</kbd></td><td>水泳場 散策</td><td>会場を歩いて見て回る</td></tr>
</table>

<h2>メニュー一覧</h2>
<h3>・ファイル(F)</h3>
<p>スクリーンショットの保存（<kbd>Ctrl</kbd>+<kbd>S</kbd>）、パネル座標の CSV 出力、STL 出力、終了（<kbd>Ctrl</kbd>+<kbd>Q</kbd>）。</p>
<h3>・編集(E)・表示(V)</h3>
<p>プロペラ諸元の編集（<kbd>Ctrl</kbd>+<kbd>E</kbd>）、視点のリセット（<kbd>Ctrl</kbd>+<kbd>R</kbd>）、ソリッド表示とワイヤーサーフェス表示（<kbd>Ctrl</kbd>+<kbd>W</kbd>）、回転アニメーション（<kbd>Ctrl</kbd>+<kbd>Space</kbd>）、標準ビュー。</p>
<h3>・機体(A)</h3>
<p>機体諸元の編集（<kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>E</kbd>）、平面図・正面図・側面図での寸法編集、プロペラ正面図・側面図での編集。</p>
<h3>・データベース(D)</h3>
<p>機体（<kbd>Ctrl</kbd>+<kbd>Alt</kbd>+<kbd>A</kbd>）・プロペラ（<kbd>Ctrl</kbd>+<kbd>Alt</kbd>+<kbd>P</kbd>）・飛行記録（<kbd>Ctrl</kbd>+<kbd>Alt</kbd>+<kbd>F</kbd>）のパネル、いまの機体の保存（<kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>S</kbd>）、全データの一括保存と一括読み込み（<code>*.b2c</code>）。保存のしかたは <a href="config.html#db">データベースへの保存と読み込み</a> を見てください。</p>
<h3>・翼型(I)・設計(G)・連成解析(C)</h3>
<p>翼型の選択、プロペラの設計（Larrabee 設計・渦法・BEM）、主翼の空力解析、構造解析と空力弾性の連成計算。</p>
<h3>・シミュレータ(L)</h3>
<p>発進（<kbd>Space</kbd>）、モデリングの機体の読み込み（<kbd>Ctrl</kbd>+<kbd>L</kbd>）、発進位置に戻す（<kbd>Backspace</kbd>）、カメラ、HUD の表示項目、記録のクリア。</p>
<h3>・最適化(O)・自動計算(U)</h3>
<p>飛行経路の最適化、操縦の GA 最適化、翼型の自動選定と飛距離の探索、揚力線理論の比較（<a href="auto.html">自動計算・最適化</a>）。</p>
<h3>・設定(S)</h3>
<p>回転設定、背景設定、ステータスバーの表示、諸元情報、ライブラリのバージョン情報、表示言語の切り替え（<b>Language / 言語</b>）。</p>
<h3>・ヘルプ(H)</h3>
<p>操作方法、取扱説明書（<kbd>F1</kbd>）、参考文献、Brisane＋Calvet version-0.05 について。</p>

<h2>フライトシミュレータの操作</h2>
<p>高さ 10 m の発進台から発進し、着水までの水平距離を競います。湖面には 50 m ごとに距離ブイが浮かんでいます。操作は飛行エンジンによって少し違います。</p>
<h3>・3DOF 質点エンジンの操作</h3>
<table class="spec keys">
<tr><td>Space</td><td>発進 / 着水後は再セット</td></tr>
<tr><td>↑ / W</td><td>昇降舵（揚力係数を増やす）</td></tr>
<tr><td>↓ / S</td><td>昇降舵（揚力係数を減らす）</td></tr>
<tr><td>← → (A / D)</td><td>バンク（旋回）</td></tr>
<tr><td>Backspace</td><td>発進位置に戻す</td></tr>
<tr><td>Z / X</td><td>ペダル出力を下げる / 上げる（人力プロペラ機のみ）</td></tr>
</table>
<h3>・6 自由度エンジンの操作</h3>
<table class="spec keys">
<tr><td>↑ / W</td><td>昇降舵（引き起こし）または尾翼角を増やす</td></tr>
<tr><td>↓ / S</td><td>昇降舵（機首下げ）または尾翼角を減らす</td></tr>
<tr><td>← → (A / D)</td><td>補助翼（ロール）。ZIRI6 では方向舵による旋回</td></tr>
<tr><td>Q / E</td><td>方向舵（左 / 右）</td></tr>
<tr><td>1 / 2 / 3 / 4 / 5</td><td>カメラ（パイロット / 発進台 / 追尾 / 側面 / 自由）</td></tr>
<tr><td>R</td><td>カメラをリセット</td></tr>
<tr><td>H</td><td>HUD の表示切り替え</td></tr>
</table>
<p>縦 3 自由度の Zephrim3DOF では左右のキーは効かず、上下のキーは押すたびに尾翼角を 0.2° ずつ変えます（押し続けると毎秒 6°）。</p>
<h3>・ハンググライダーの操作</h3>
<table class="spec keys">
<tr><td>↑ / W</td><td>パイロットが前へ移動・プルダウン（増速）</td></tr>
<tr><td>↓ / S</td><td>パイロットが後ろへ移動・プルアップ（引き起こし）</td></tr>
<tr><td>← → (A / D)</td><td>左右の重心移動（6 自由度エンジンではロールモーメントに換算）</td></tr>
</table>
<h4>カメラ</h4>
<p>左ドラッグで視点を回り込み、右ドラッグで注視点を動かし、ホイールで拡大縮小します。<kbd>Ctrl</kbd>+<kbd>L</kbd> でモデリング中の機体を読み込みます。</p>
<h4>HUD（ヘッドアップ表示）</h4>
<p>画面の左上に機体・カメラ・試技の番号・飛行の状態・風、右下に高度・対気速度・沈下速度・滑空比・迎角などの計器、左下に飛距離のランキングが出ます。着水すると、飛距離と飛行時間が画面の中央に大きく出ます。表示する項目は <b>シミュレータ(L) → HUD 表示</b> で選べます。</p>
<h3 id="scene">・シーンツリー（発進台と桟橋）</h3>
<p>シミュレータ画面の左上のシーンツリーで、会場の部品の表示を切り替えられます。発進台は 4 種類の形から選べ、スロープの長さと桟橋の全長・汀線からの離岸距離も設定できます。設定は次の発進から使われます。</p>

<h2>水泳場散策の操作</h2>
<p>発進台や桟橋、浜辺を歩いて見て回るモードです。桟橋を渡って発進台の天板まで登れます。水には深さ 1.4 m まで入れます。</p>
<table class="spec keys">
<tr><td>W / A / S / D</td><td>移動（<kbd>Shift</kbd> を押しながらで走る）</td></tr>
<tr><td>1 / 2 / 3</td><td>一人称 / 三人称 / トップダウン視点</td></tr>
<tr><td>左ドラッグ</td><td>視点を向ける</td></tr>
<tr><td>R</td><td>出発地点（桟橋の付け根）に戻る</td></tr>
<tr><td>C</td><td>立ち位置の座標をコピー</td></tr>
<tr><td>H</td><td>表示を消す / 出す</td></tr>
</table>
<p>画面には立ち位置が次のように出ます。<kbd>C</kbd> でコピーした 1 行は、景色の不具合を知らせるときに役立ちます。</p>
<pre>立ち位置 (景色デバッグ用)
X      1.00 m   (右が +X)
Y    -45.50 m   (湖が -Y)
Z     10.00 m   標高
向き 270.0°  左(-X)
汀線から   46.96 m 沖側
発進台天板まで    24.1 m
内部 lake_scene: (x, y, z) = (1.00, 10.00, -45.50)
[C] この座標をコピー</pre>

<h2>3D モデリング画面の操作</h2>
<table class="spec">
<tr><td class="k">左ドラッグ</td><td>モデルを回転（トラックボール）</td></tr>
<tr><td class="k">右ドラッグ</td><td>平行移動（パン）</td></tr>
<tr><td class="k">ホイール</td><td>拡大縮小（ズーム）</td></tr>
<tr><td class="k">部品を左クリック</td><td>その部品の諸元を編集するメニュー</td></tr>
<tr><td class="k">軸の方位磁石</td><td>右上の X・Y・Z の軸をクリックすると、その軸の方向から見た標準の視点に切り替わります</td></tr>
</table>
<p>軸は X が赤、Y が青、Z が緑で描かれます（技術情報の「座標系」を参照）。</p>
</div>
</body>
</html>
)HTML";

constexpr const char* AIRFOIL = R"HTML(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="UTF-8">
<title>翼型解析</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<div class="wrap">
<h1>翼型解析</h1>
<p class="lead">2D 翼型データベースと 9 種類の解析エンジン（Brisane）</p>

<h2>画面の構成</h2>
<p><kbd>Ctrl</kbd>+<kbd>1</kbd> で翼型解析のモードに切り替えます。画面は次の部分からできています。</p>
<table class="spec">
<tr><td class="k">左：翼型検索</td><td>名前またはファイル名、翼厚・キャンバーの範囲で翼型を絞り込みます</td></tr>
<tr><td class="k">中央：翼型情報</td><td>翼型の形状、座標、最大翼厚・最大キャンバーなどの幾何特性</td></tr>
<tr><td class="k">右上：解析エンジン</td><td>使う解析エンジンと、その対応する解析の種類</td></tr>
<tr><td class="k">右下：解析結果</td><td>解析履歴、ポーラーのグラフ（CL–α・CL–CD・CM–α・CL/CD–α）、Cp 分布、解析ログ</td></tr>
</table>

<h2>解析エンジンの選択</h2>
<table class="spec">
<tr><th>エンジン</th><th>方法</th><th>得られるもの</th></tr>
<tr><td class="k">XFOIL 6.99</td><td>粘性・非粘性パネル法</td><td>ポーラー・Cp 分布・境界層・迎角掃引・全翼型バッチ</td></tr>
<tr><td class="k">Epplerコード<br><span class="small">PROFIL 1.1</span></td><td>パネル法と境界層法</td><td>翼型設計・境界層・ポーラー</td></tr>
<tr><td class="k">Theodorsenコード<br><span class="small">NACA TR-452</span></td><td>等角写像・翼型理論</td><td>CL–迎角・Cm–迎角・Cp 分布・零揚力角</td></tr>
<tr><td class="k">今井コード<br><span class="small">1942</span></td><td>逐次等角写像・非粘性翼型理論</td><td>CL–迎角・Cm–迎角・Cp 分布・無揚力角・理想迎角</td></tr>
<tr><td class="k">守屋コード<br><span class="small">1937/1938/1941</span></td><td>二次元ポテンシャル翼型理論（3 つの解法から選ぶ）</td><td>CL–迎角・Cm–迎角・Cp 分布・零揚力角・空力中心</td></tr>
<tr><td class="k">森口コード<br><span class="small">1938</span></td><td>共役 Fourier 積分と逐次写像・非粘性翼型理論</td><td>CL–迎角・Cp 分布・零揚力角</td></tr>
<tr><td class="k">佐藤コード（JP版）</td><td>指定速度分布からの厳密逆設計</td><td>指定圧力分布・指定速度分布・翼型逆設計</td></tr>
<tr><td class="k">佐藤コード（ENG版）</td><td>同上（英語論文の版）</td><td>指定速度分布・翼型逆設計</td></tr>
<tr><td class="k">水野BEMコード<br><span class="small">SNG_B</span></td><td>線形分布渦・境界要素法</td><td>CL–迎角・循環・渦強度γ</td></tr>
</table>
<p>XFOIL と Eppler コードは粘性を考える解析で、結果は Reynolds 数によって変わります。ほかのエンジンは Reynolds 数に依存しない非粘性の理論です。XFOIL 以外のエンジンはプログラムに組み込まれていて、XFOIL がなくても使えます。</p>

<h2>1 つの翼型を解析する</h2>
<ol>
<li>左の翼型検索で翼型を選びます。</li>
<li>右上で解析エンジンを選びます。</li>
<li>「単一翼型を解析」を押し、解析の条件を指定して実行します。条件はエンジンごとに違い、XFOIL では Reynolds 数・Mach 数・迎角の範囲と刻みなどを指定します。</li>
<li>結果は解析履歴に残り、グラフで見られます。同じ翼型・同じ条件の結果はデータベースから再利用されます。</li>
</ol>

<h2 id="cp">Cp 分布を見る</h2>
<p>解析履歴で結果を選び、そのエンジンのページ（「XFOIL」など）の「Cp分布」を押すと、「迎角:」で選んだ迎角の圧力係数 Cp の分布が XFOIL の画面と同じ配置で描かれます。縦軸は上が負の Cp です。XFOIL の結果では、「非粘性 Cp」で非粘性の Cp を、「排除厚み δ*」で境界層の排除厚さを重ね、上面と下面の遷移位置も表示できます。</p>

<h2 id="csv">解析データを CSV で書き出す</h2>
<p>解析履歴で結果を選び、「解析データをCSV出力…」を押すと、1 回の解析から 3 つの CSV ファイルを作ります。</p>
<table class="spec">
<tr><td class="k">ポーラー</td><td>迎角ごとの CL・CD・CDp・CM・上面と下面の遷移位置</td></tr>
<tr><td class="k">Cp 分布</td><td>迎角ごとの x/c と Cp</td></tr>
<tr><td class="k">境界層</td><td>迎角ごとの排除厚さ・運動量厚さ・形状係数・表面摩擦係数</td></tr>
</table>
<p>ファイルは UTF-8（BOM つき）で、先頭に解析条件の行があります。表計算ソフトでそのまま開けます。</p>

<h2>全翼型バッチ解析</h2>
<p>「選択エンジンで全翼型をバッチ解析…」で、カタログのすべての翼型を同じ条件で解析します。XFOIL はスレッドごとに 1 つずつ起動し、理論エンジンは作業用のプロセスに分けて並列に計算します。並列の数は、始めるときに出る画面で決めます。既定は論理プロセッサ数の半分（4 以上のときは 2 つ以上を空ける）で、論理プロセッサ数まで増やせます。</p>
<div class="note"><b>重い並列計算は 1 つずつ</b><br>全翼型バッチ、翼型自動選定の GA 探索、操縦の GA 最適化は、同時に 1 つだけ動かします。ほかの計算が動いているときは、終わるのを待つか「停止」で止めてから始めてください。</div>

<h2 id="clean">解析データの整理</h2>
<p>解析履歴で選んだ 1 件、またはいまの翼型のすべての解析結果をデータベースから削除できます。削除の前に確認画面が出ます。座標に不具合のある翼型は、取り込みのときに正規化・回転の補正・パネルの再配置で自動的に直せます。</p>

<h2>逆翼型設計</h2>
<p>「逆翼型設計」のタブでは、速度分布から翼型を作る 3 つの方法を選べます。条件を決めて「逆設計を計算」を押します。</p>
<ul>
<li><b>Eppler PROFIL (TRAPRO)</b>：区間ごとの設計迎角と後縁の回復量から、等角写像で翼型を作ります。</li>
<li><b>佐藤コード（JP版）</b>・<b>佐藤コード（ENG版）</b>：指定した速度分布を厳密に満たす翼型を求めます。</li>
<li><b>Lighthillコード (R&amp;M 2112)</b>：2 次元の空力設計の関係式で翼型を求めます。</li>
</ul>
<p>作った翼型は「設計翼型をDAT保存…」で DAT ファイルに保存したり、「設計翼型をDBへ登録」でデータベースに登録して解析に使ったりできます。</p>

<h2 id="qspec">Qspec逆設計（カーソルで速度分布を書き換える）</h2>
<p>元にする翼型を選び、<b>設計 → Qspec逆設計（カーソル編集）…</b>（<kbd>Ctrl</kbd>+<kbd>D</kbd>）で Qspec の画面を開きます。上に表面速度の分布、下に翼型の形の 2 つの図があり、いまの翼型の速度分布が目標の曲線として描かれます。</p>
<ol>
<li>「Qspec を編集」を選び、上の目標の曲線をマウスでつまんで書き換えます。「なじませる幅」で、つまんだ点のまわりをどれだけ引きずるかを変えられます。</li>
<li>「逆解法」で「混合逆解法（パネル法・QDES相当）」か「完全逆解法（Theodorsen写像・MDES相当）」を選びます。</li>
<li>「翼型を作る (EXEC)」を押すと、その方法で解いた翼型が描かれます。よくなければ「1 つ戻す」で戻します。</li>
<li>できた翼型は「DATで保存…」か「データベースに登録…」で保存します。</li>
</ol>
<div class="warn"><b>注意</b><br>速度分布を大きく変えすぎると、後縁が閉じない翼型になります。少しずつ変えて確かめてください。</div>

<h2>解析した翼型を機体に使う</h2>
<p>モデリングのモードで <b>翼型(I) → airfoil解析で選択中の翼型を使う...</b>（<kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>F</kbd>）を選ぶと、翼型解析で選んでいる翼型を、プロペラ・主翼・尾翼の断面として使えます。詳しくは <a href="config.html">機体データの編集</a> を見てください。</p>
</div>
</body>
</html>
)HTML";

constexpr const char* CONFIG = R"HTML(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="UTF-8">
<title>機体データの編集</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<div class="wrap">
<h1>機体データの編集</h1>
<p class="lead">諸元ダイアログ・図面上での編集・データベースへの保存</p>

<h2>編集の 2 つのやり方</h2>
<p>機体の形は、数値を入力する <b>諸元ダイアログ</b> と、3D 画面の図面の上で寸法線を動かす <b>図面上の編集</b> の 2 つのやり方で変えられます。どちらで変えても、3D のモデルはすぐに作り直されます。</p>

<h2>機体諸元ダイアログ</h2>
<p><b>機体(A) → 機体諸元を編集...</b>（<kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>E</kbd>）で開きます。左の列に機体の形、右の列に飛行の値が並びます。</p>
<table class="spec">
<tr><td class="k">主翼</td><td>「翼幅」「翼根コード」「翼端コード」「上反角(内翼)」「上反角(外翼)」「折れ点(セミスパン比)」「後退角(1/4コード)」「ねじり下げ(翼端)」「翼厚比 t/c」「キャンバー比」</td></tr>
<tr><td class="k">胴体</td><td>「胴体長」「胴体半径」</td></tr>
<tr><td class="k">尾翼</td><td>「水平尾翼スパン」「水平尾翼コード」「垂直尾翼高さ」</td></tr>
<tr><td class="k">機首プロペラ</td><td>「プロペラ直径」（機首にプロペラのある人力飛行機だけ）</td></tr>
<tr><td class="k">飛行データ</td><td>「飛行質量(機体+操縦者)」「有害抗力係数 CD0」「Oswald 翼効率 e」「トリム揚力係数 CL」「最大揚力係数 CLmax」「最小揚力係数 CLmin」「発進速度」「零揚力迎角」</td></tr>
</table>
<p>機首の割合・キャノピーなど、ダイアログにない値はモデリングツリーの行から変えられます。胴体の輪切りと主翼の取付位置は、下の側面図で編集します。</p>

<h2>平面図で寸法を編集（多段平面形・翼型選択）</h2>
<p><kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>D</kbd> で真上から見た図になり、寸法線が出ます。寸法線の数値を書き換えると翼幅やコードが変わります。主翼は 4 段までの多段平面形にでき、段ごとに翼型を選べます。翼型は <a href="airfoil.html">翼型解析</a> のカタログから選びます。</p>

<h2>正面図で寸法を編集（上反角・多段平面形）</h2>
<p><kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>G</kbd> で正面から見た図になり、段ごとの上反角と折れ点の位置を編集できます。</p>

<h2>側面図で胴体の輪切りを編集</h2>
<p><kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>W</kbd> で真横から見た図になり、胴体の輪切りの形が引き出し線の先に描かれます。隣の欄で x, y 座標を書き替えたり、表計算ソフトから貼り付けたりできます。胴体の基準曲線と主翼の取付位置もここで変えられます。</p>

<h2>プロペラの編集</h2>
<p>プロペラ モデリングのモードでは、<b>編集(E) → プロペラ諸元を編集...</b> で直径・ピッチ・枚数・コード分布を変えられます。<kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>P</kbd> のプロペラ正面図では r/R ごとの寸法と翼型を、<kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>B</kbd> の側面図では翼型の断面を扱います。</p>
<h3>・プロペラの設計</h3>
<p><b>設計(G)</b> メニューの Larrabee 設計（誘導損失最小プロペラ）と、渦法・Larrabee・BEM の空力設計で、設計条件からブレードを作ってモデルに適用できます。</p>

<h2 id="db">データベースへの保存と読み込み</h2>
<p>機体・プロペラ・飛行記録は、それぞれのデータベースのパネルで保存と読み込みをします。</p>
<table class="spec">
<tr><th>パネル</th><th>ファイル</th><th>開き方</th></tr>
<tr><td class="k">機体データベース</td><td><code>glider.db</code> / <code>hpa.db</code></td><td><kbd>Ctrl</kbd>+<kbd>Alt</kbd>+<kbd>A</kbd></td></tr>
<tr><td class="k">プロペラデータベース</td><td><code>propeller.db</code></td><td><kbd>Ctrl</kbd>+<kbd>Alt</kbd>+<kbd>P</kbd></td></tr>
<tr><td class="k">飛行記録データベース</td><td><code>gliderSIM.db</code> / <code>hpaSIM.db</code></td><td><kbd>Ctrl</kbd>+<kbd>Alt</kbd>+<kbd>F</kbd></td></tr>
</table>
<p>機体データベースのパネルの「いまの機体を新規保存」（プロペラのパネルでは「いまのプロペラを新規保存」）で名前をつけて保存し、一覧で選んで「↑データ列情報←GUI機体へ反映」で読み込みます。同じ名前で保存すると上書きの確認が出ます。はじめから入っている機体は削除できません。</p>
<div class="note"><b>全データの一括保存</b><br><b>データベース(D) → データを一括保存...（*.b2c）</b> で、解析結果・翼型・機体・プロペラ・飛行記録を 1 つのファイルにまとめて保存できます。一括読み込みでは、まだ無いものだけを取り込みます。</div>

<h2>モデリングした機体をシミュレータで飛ばす</h2>
<p>グライダー シミュレータ（<kbd>Ctrl</kbd>+<kbd>5</kbd>）または人力プロペラ シミュレータ（<kbd>Ctrl</kbd>+<kbd>6</kbd>）に切り替え、<kbd>Ctrl</kbd>+<kbd>L</kbd> でモデリング中の機体を読み込みます。データベースに保存した機体は、シミュレータの飛行記録データベースのパネルの「グライダー機体」（人力プロペラ シミュレータでは「人力機体」）タブで選び、「選択機体をGUI機体に読み込み」で読み込めます。</p>
</div>
</body>
</html>
)HTML";

constexpr const char* AUTO = R"HTML(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="UTF-8">
<title>自動計算・最適化</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<div class="wrap">
<h1>自動計算・最適化</h1>
<p class="lead">翼型の自動選定と GA 探索、揚力線理論の比較、飛行経路最適化</p>

<h2>自動計算(U) メニュー</h2>
<h3>・滑空機シム＋最大飛距離　翼型計算…</h3>
<p>多段平面形の主翼に XFOIL で求めた断面のポーラーを使い、非線形の縦 3 自由度で滑空を計算して、飛距離が最大になる翼型を探します。</p>
<h3>・翼型自動選定＋最大飛距離 探索(GA)…</h3>
<p>翼根の翼厚で翼型を前もって絞り込み、遺伝的アルゴリズム（GA）で平面形と翼型の組み合わせを飛距離で探します。候補の評価は作業用のプロセスで並列に行い、結果は <code>autocalc.db</code> に保存されます。画面を閉じても探索は続き、進み具合はステータスバーに出ます。</p>
<h3>・揚力線理論群全計算＋比較…</h3>
<p>Prandtl・Multhopp・Falkner・Schrenk・谷・Lotz・Sivells・Mutterperl・Lippisch・Weissinger など 12 の方法で同じ主翼の翼幅荷重を計算し、重ね描きと表で比べます。グラフと表は連動していて、表で選んだ方法の曲線が強調されます。</p>

<h2>最適化(O) メニュー</h2>
<h3>・SCGRA2 — 10 m飛行距離最適化…</h3>
<p>逐次共役勾配復元法（SCGRA）で、高さ 10 m から飛距離が最大になる飛行経路を求めます。</p>
<h3>・DCNLP — 10 m飛行距離最適化…</h3>
<p>直接コロケーションで最適制御の問題を非線形計画問題に直して解きます。</p>
<h3 id="ga">・GA最適化 — 滑空距離最大化(ZIRI6)…</h3>
<p>機体データベースの機体を ZIRI6 の 6 自由度モデルで飛ばし、飛距離が最大になる操縦パラメータ（初期姿勢・引き起こしとバンクの時刻・目標経路角・PID）を遺伝的アルゴリズムで探します。</p>
<table class="spec">
<tr><td class="k">「個体数」</td><td>1 世代の候補の数</td></tr>
<tr><td class="k">「世代数」</td><td>何世代まで進めるか</td></tr>
<tr><td class="k">「並列プロセス数」</td><td>同時に飛ばす候補の数（既定は並列の数の上限、8 スレッドの CPU なら 4）</td></tr>
</table>
<p>最適化の並列数については <a href="#parallel">並列計算について</a> を見てください。</p>

<h2 id="parallel">並列計算について</h2>
<p>全翼型バッチ、翼型自動選定の GA 探索、操縦の GA 最適化は、すべてのコアを使う重い並列計算です。</p>
<ul>
<li>並列の数の上限は、論理プロセッサ数 n に対して max(1, min(n − 2, n ÷ 2)) です。8 スレッドの CPU なら 4 つ、4 スレッドなら 2 つです。残りは画面と 3D 表示のために空けておきます。</li>
<li>この上限は計算を始めるときの並列の数の既定です。始めるときの画面（全翼型バッチの並列数、GA の「並列プロセス数」）でこれより多くすることもできますが、画面と 3D 表示の動きは重くなります。</li>
<li>重い並列計算は同時に 1 つだけ動かします。動いているあいだに別のものを始めようとすると、どれが動いているかと止め方が表示されます。</li>
<li>アプリケーションを終了するときは、動いている計算を確認してから、作業を止めて終わります。</li>
</ul>
<p>GA の探索の手順は <a href="#ga">GA 最適化</a> の節にあります。</p>
</div>
</body>
</html>
)HTML";

constexpr const char* TECH = R"HTML(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="UTF-8">
<title>技術情報</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<div class="wrap">
<h1>技術情報</h1>
<p class="lead">中で何を計算しているか</p>

<h2>運動方程式</h2>
<p>シミュレータには 6 種類の飛行エンジンがあります。</p>
<table class="spec">
<tr><th>エンジン</th><th>内容</th><th>積分</th></tr>
<tr><td class="k">3DOF 質点</td><td>準定常空力の質点モデル（バンク旋回対応）</td><td rowspan="2">サブステップの Euler 法</td></tr>
<tr><td class="k">6DOFGame</td><td>クォータニオンで姿勢を表す 6 自由度モデル</td></tr>
<tr><td class="k">Zephrim3DOF</td><td>縦 3 自由度の剛体、主翼と尾翼の空力、吹下しの遅れ</td><td rowspan="4">4 次 Runge–Kutta 法</td></tr>
<tr><td class="k">6DOF</td><td>6 自由度の剛体、横滑り、3 舵の手動操作</td></tr>
<tr><td class="k">6DOFNLFS<br><span class="small">ZIRI6 v2.0.0</span></td><td>地面効果・風速勾配・横滑り・舵角速度を含む 14 状態量のモデル</td></tr>
<tr><td class="k">非線形6DOF</td><td>断面ポーラーを使う非線形 Weissinger 法の翼と 6 自由度の剛体</td></tr>
</table>
<div class="formula">m d<b>v</b>/dt = <b>L</b> + <b>D</b> + <b>T</b> + m<b>g</b></div>

<h2>揚力の算出</h2>
<p>主翼を翼幅方向の要素に分け、要素ごとに局所の迎角と Reynolds 数から断面のポーラーで揚力係数と抗力係数を求めます。</p>
<div class="formula">L = ½ ρ V<sup>2</sup> S C<sub>L</sub>　　C<sub>Di</sub> = C<sub>L</sub><sup>2</sup> / (π e AR)</div>

<h2>地面効果</h2>
<p>発進直後は湖面に近いため、誘導抗力が減ります。誘導抗力には高さ h と翼幅 b による補正をかけます。</p>
<div class="formula">C<sub>Di,地面</sub> = φ C<sub>Di</sub>　　φ = (16 h/b)<sup>2</sup> / (1 + (16 h/b)<sup>2</sup>)</div>

<h2>翼のたわみ</h2>
<p>主翼を片持ち梁とみなし、翼幅方向の荷重から曲げモーメントとたわみを求めます。空力弾性の計算では、たわみとねじれを揚力線理論に戻して釣り合うまで繰り返します。</p>
<div class="formula">EI d<sup>2</sup>w/dy<sup>2</sup> = M(y)</div>

<h2>翼型解析の理論</h2>
<p>XFOIL はパネル法と積分型の境界層法を組み合わせた粘性解析です。Theodorsen・今井・森口の方法は等角写像で翼型を円に写して非粘性の流れを解きます。水野の方法は翼面に渦を線形に分布させる境界要素法です。Qspec の完全逆解法は等角写像、混合逆解法は一定強度の吹出しと一様な渦のパネル法で解きます。</p>

<h2>翼型データベース</h2>
<p>翼型カタログ <code>airfoils.sqlite3</code> には、翼型・座標・解析エンジン・解析の実行・ポーラーの点・設定の表があります。書き込みは 1 つのロックで順番に行い、同じ条件の解析結果は再利用されます。</p>

<h2>並列計算</h2>
<p>XFOIL の解析はスレッドごとに 1 つの XFOIL プロセスを動かし、理論エンジンと GA の評価は、このアプリケーション自身の実行ファイルを作業用プロセスとして起動して分担します。作業の受け渡しは標準入出力で行います。</p>

<h2>座標系</h2>
<p>画面・ファイル・入力で使う座標系は次のとおりです。</p>
<table class="spec">
<tr><th>軸</th><th>向き</th><th>色</th></tr>
<tr><td class="k"><span style="color:#e64646;">X</span></td><td>翼幅方向（右翼が +X）</td><td>赤</td></tr>
<tr><td class="k"><span style="color:#5a96eb;">Y</span></td><td>前後方向（後ろが +Y、機首は −Y）</td><td>青</td></tr>
<tr><td class="k"><span style="color:#5ac85a;">Z</span></td><td>上下方向（上が +Z）</td><td>緑</td></tr>
</table>
<p class="small">内部の解析では Y と Z を入れ替えた座標系（上が +Y、後ろが +Z）を使います。入れ替えは鏡映なので、回転とモーメントは符号も変わります。</p>
</div>
</body>
</html>
)HTML";

constexpr const char* FAQ = R"HTML(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="UTF-8">
<title>FAQ</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<div class="wrap">
<h1>よくある質問と答え</h1>

<h2>翼型・翼型解析について</h2>
<h3>・XFOIL が見つからないと出ます</h3>
<p>XFOIL は別に入れる必要があります。Debian では <code>sudo apt install xfoil</code> で入ります。入れた場所が検索パスにないときは、環境変数 <code>XFOIL_PATH</code> か「xfoil.exeの場所を指定…」で場所を指定してください（<a href="setup.html#xfoil">このソフトウェアを使う前に</a>）。</p>
<h3>・解析が収束しない迎角があります</h3>
<p>失速に近い迎角や、低い Reynolds 数では XFOIL が収束しないことがあります。収束しなかった点は結果に含まれません。迎角の刻みを小さくすると収束しやすくなります。</p>
<h3>・Cp 分布はどこで見られますか</h3>
<p>解析履歴で結果を選び、そのエンジンのページの「Cp分布」を押します（<a href="airfoil.html#cp">Cp 分布を見る</a>）。</p>
<h3>・解析結果を表計算ソフトで使いたい</h3>
<p>CSV で書き出せます（<a href="airfoil.html#csv">解析データを CSV で書き出す</a>）。</p>
<h3>・自分で速度分布を決めて翼型を作れますか</h3>
<p>Qspec 逆設計で作れます（<a href="airfoil.html#qspec">Qspec逆設計</a>）。</p>

<h2>機体の設計について</h2>
<h3>・主翼の翼型を段ごとに変えられますか</h3>
<p>平面図の編集で、多段平面形の段ごとに翼型を選べます。</p>
<h3>・計算の中身を知りたい</h3>
<p><a href="tech.html">技術情報</a> に、運動方程式・揚力・地面効果などの考え方をまとめています。</p>

<h2>シミュレータについて</h2>
<h3>・すぐに失速してしまいます</h3>
<p>発進直後に機首を上げすぎると失速します。「失速注意」が出たら ↓ か S で機首を下げてください。</p>
<h3>・人力飛行機がすぐに着水します</h3>
<p>Z と X でペダル出力を調整します。出力を上げすぎるとパイロットの体力が早く減ります。</p>

<h2>自動計算・最適化について</h2>
<h3>・GA 探索が始まりません</h3>
<p>重い並列計算は 1 つずつしか動きません。全翼型バッチなどが動いていないか確かめてください（<a href="auto.html#parallel">並列計算について</a>）。</p>
<h3>・計算の途中で画面を閉じてもよいですか</h3>
<p>GA 探索は画面を閉じても続き、ステータスバーに進み具合が出ます。止めるときはステータスバーの「停止」を押します。</p>

<h2>動作について</h2>
<h3>・日本語が四角や記号で表示されます</h3>
<p>日本語のフォントがありません。<code>sudo apt install fonts-noto-cjk</code> で入れてください。</p>
<h3>・3D の画面が真っ黒です</h3>
<p>OpenGL 2.1 が使えるグラフィックスドライバが必要です。<code>glxinfo | grep "OpenGL version"</code> で確かめてください。</p>
<h3>・XFOIL の計算だけが失敗します</h3>
<p>XFOIL の場所と版を確かめてください（<a href="setup.html#xfoil">このソフトウェアを使う前に</a>）。</p>

<h2>配布について</h2>
<h3>・XFOIL を一緒に配ってもよいですか</h3>
<p>XFOIL は GPL のプログラムです。一緒に配るときは XFOIL の配布条件に従ってください。</p>
</div>
</body>
</html>
)HTML";

constexpr const char* RESERVE = R"HTML(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="UTF-8">
<title>サポート・その他</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<div class="wrap">
<h1>サポート・その他</h1>

<h2>連絡先</h2>
<p>不具合の報告やご意見は、次のあてにメールでお送りください。報告には、使っている Linux の版、<b>ヘルプ → Brisane＋Calvet version-0.05 について...</b> の内容、再現の手順を書いていただけると助かります。</p>
<p>メール：<a href="mailto:brisane-calvet@example.org">brisane-calvet@example.org</a></p>

<h2>著作権・免責</h2>
<p>このソフトウェアは、設計と学習の助けとして作られたものです。計算の結果は、実機の設計や安全の判断にそのまま使わないでください。このソフトウェアを使ったことによるいかなる損害にも、作者は責任を負いません。</p>
<p>このソフトウェアは次の外部のソフトウェアとデータを使っています。それぞれの権利と配布条件は、その作者に従います。</p>
<ul>
<li>XFOIL 6.99（M. Drela・H. Youngren、GPL）。入れ方は <a href="setup.html#xfoil">このソフトウェアを使う前に</a> を見てください。</li>
<li>Qt 6（The Qt Company、LGPL）、SQLite（パブリックドメイン）、Eigen、Boost、NLopt、libzip</li>
<li>UIUC 翼型座標データベース（イリノイ大学 応用空気力学グループ）</li>
</ul>

<h2>参考文献</h2>
<p>解析・モデリング・最適化・飛行力学の方法は、翼型解析、プロペラ・回転翼、主翼・全機空力、構造、胴体、飛行力学、飛行経路最適化、ソフトウェア・データの各分野の文献と資料にもとづいています。全一覧は <b>ヘルプ → 参考文献...</b> で見られ、コピーもできます。</p>

<h2>あとがき</h2>
<p>高さ 10 m の台から飛び立ち、湖面に降りるまでの短い飛行には、翼型・平面形・重心・操縦のすべてが表れます。このソフトウェアが、机の上でその飛行を何度も試し、設計を考える助けになればうれしく思います。</p>

<h2>謝辞</h2>
<p>翼型の座標、解析の方法、会場の資料を公開し、提供してくださった多くの方々に感謝します。</p>
<p style="text-align:center;">Brisane＋Calvet version-0.05</p>
<p style="text-align:center;">空を飛ぶすべての人へ</p>
</div>
</body>
</html>
)HTML";

}  // namespace

const ManualPages& manual_html() {
    static const ManualPages pages = {
        {"intoro.html", INTORO}, {"setup.html", SETUP},   {"howto.html", HOWTO},
        {"airfoil.html", AIRFOIL}, {"config.html", CONFIG}, {"auto.html", AUTO},
        {"tech.html", TECH},     {"faq.html", FAQ},       {"reserve.html", RESERVE},
    };
    return pages;
}

}  // namespace halvane
