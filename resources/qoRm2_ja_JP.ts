<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Body</name>
    <message>
        <location filename="../forms/body.ui" line="6"/>
        <source>QO Rm2</source>
        <translation>QO Rm2</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="104"/>
        <source>Raw Image</source>
        <translation>生画像</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="403"/>
        <source>Calc</source>
        <translation>計算</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="488"/>
        <source>Save Setup</source>
        <translation>設定を保存</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="493"/>
        <source>Load Setup</source>
        <translation>設定を読込</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="24"/>
        <source>Row Images</source>
        <translation>投影画像</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="38"/>
        <location filename="../mainwindow/body.cpp" line="108"/>
        <source>I0 Image</source>
        <translation>I0 画像</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="48"/>
        <location filename="../mainwindow/body.cpp" line="109"/>
        <source>BG Image</source>
        <translation>BG 画像</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="63"/>
        <source>Show Additionl Info for CT XAFS</source>
        <translation>CT XAFS の追加情報を表示</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="68"/>
        <source>More</source>
        <translation>詳細</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="79"/>
        <source>Send Msg.</source>
        <translation>メッセージ送信</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="85"/>
        <source>Link 2dSpekla</source>
        <translation>2dSpekla に接続</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="90"/>
        <source>Exec 2DA</source>
        <translation>2DA 実行</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="95"/>
        <source>w 2DA</source>
        <translation>2DA 併用</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="100"/>
        <source>Cont. 2DA</source>
        <translation>2DA 連続</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="131"/>
        <source>Sequential Exec</source>
        <translation>逐次実行</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="136"/>
        <source>Seq. Calc.</source>
        <translation>逐次計算</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="142"/>
        <source>From</source>
        <translation>開始</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="153"/>
        <source>To</source>
        <translation>終了</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="164"/>
        <source>Keep on New Sets</source>
        <translation>新しいセットでも保持</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="183"/>
        <source>[s]</source>
        <translation>[秒]</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="188"/>
        <source>Progress Msg.</source>
        <translation>進行状況</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="232"/>
        <source>Auto Save Img</source>
        <translation>画像を自動保存</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="241"/>
        <source>Auto Save Data</source>
        <translation>データを自動保存</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="252"/>
        <source>Save in Sub Folders</source>
        <translation>サブフォルダに保存</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="254"/>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;When this option is selected but neither &apos;of Energy&apos; nor &apos;of Slice&apos; is selected, it works as if &apos;of Slice&apos; is selected.W&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;このオプションを選び「エネルギー別」も「スライス別」も選ばない場合は、「スライス別」と同じ動作になります。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="259"/>
        <source>of Energy</source>
        <translation>エネルギー別</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="264"/>
        <source>of Slice</source>
        <translation>スライス別</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="276"/>
        <source>Offset</source>
        <translation>オフセット</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="289"/>
        <source>Upper Limit</source>
        <translation>上限</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="302"/>
        <source>Lower Limit</source>
        <translation>下限</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="338"/>
        <source>CT Image</source>
        <translation>CT 画像</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="343"/>
        <source>CT1</source>
        <translation>CT1</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="349"/>
        <location filename="../mainwindow/body.cpp" line="124"/>
        <source>CT2</source>
        <translation>CT2</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="354"/>
        <source>Show Res.</source>
        <translation>結果表示</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="366"/>
        <source>Fix Color Scale</source>
        <translation>カラースケール固定</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="371"/>
        <source>Min</source>
        <translation>最小</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="384"/>
        <source>Max</source>
        <translation>最大</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="414"/>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="428"/>
        <source>End</source>
        <translation>終了</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="442"/>
        <source>Spent</source>
        <translation>所要</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="67"/>
        <source>qoRm2 Images</source>
        <translation>qoRm2 画像</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="76"/>
        <source>Sel. I0 File Set</source>
        <translation>I0 ファイル選択</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="104"/>
        <source>Measured Raw Image</source>
        <translation>測定生画像</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="106"/>
        <source>CT Reconstructed Image</source>
        <translation>CT 再構成画像</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="106"/>
        <source>CT Reconstruction</source>
        <translation>CT 再構成</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="110"/>
        <source>CT Images</source>
        <translation>CT 画像</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="110"/>
        <source>CT images</source>
        <translation>CT 画像一覧</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="191"/>
        <source>I0 of Raw Image</source>
        <translation>生画像の I0</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="192"/>
        <source>I0 of I0 Image</source>
        <translation>I0 画像の I0</translation>
    </message>
    <message numerus="yes">
        <location filename="../mainwindow/body.cpp" line="348"/>
        <source>%n result file(s) not saved; last: %1</source>
        <translation>
            <numerusform>%n 個の結果ファイルを保存できません。最後: %1</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="105"/>
        <source>Sinogram</source>
        <translation>サイノグラム</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="105"/>
        <source>Check Sinogram</source>
        <translation>サイノグラム確認</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="122"/>
        <source>CT2 %1</source>
        <translation>CT2 %1</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="122"/>
        <location filename="../mainwindow/body.cpp" line="124"/>
        <source>CT Calc2 %1</source>
        <translation>CT 計算2 %1</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="525"/>
        <source>Messages...</source>
        <translation>メッセージ...</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="506"/>
        <source>Loading images %1 / %2</source>
        <translation>画像を読込中 %1 / %2</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="523"/>
        <source>Loading images %1 / %2, frame %3 / %4</source>
        <translation>画像を読込中 %1 / %2、フレーム %3 / %4</translation>
    </message>
    <message numerus="yes">
        <location filename="../mainwindow/body.cpp" line="554"/>
        <source>Done: %n image(s) in the set</source>
        <translation>
            <numerusform>完了: データセットの画像 %n 枚</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="654"/>
        <location filename="../mainwindow/body.cpp" line="697"/>
        <source>Calculating slice %1 of %2</source>
        <translation>スライス計算中 %1 / %2</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="656"/>
        <source>Calculating slice %1</source>
        <translation>スライス %1 を計算中</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="685"/>
        <source>Stopped after %1 s</source>
        <translation>中止 (%1 秒)</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="685"/>
        <source>Done in %1 s</source>
        <translation>完了 (%1 秒)</translation>
    </message>
    <message>
        <source>Not calculated</source>
        <translation>計算されませんでした</translation>
    </message>
    <message numerus="yes">
        <location filename="../mainwindow/body.cpp" line="630"/>
        <source>The new selection holds no file; the %n image(s) loaded before stay</source>
        <translation>
            <numerusform>新しい選択にファイルがありません。読込済みの画像 %n 枚はそのまま残ります</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../mainwindow/body.cpp" line="633"/>
        <source>No file of the new selection could be loaded (%1 refused, first: %2); the %n image(s) loaded before stay</source>
        <translation>
            <numerusform>新しく選択したファイルを 1 つも読み込めませんでした (読込不可 %1 件、最初: %2)。読込済みの画像 %n 枚はそのまま残ります</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="646"/>
        <source>No new images were loaded: the calculation does not start</source>
        <translation>新しい画像を読み込めなかったため、計算を開始しません</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="751"/>
        <source>No images are loaded: there is nothing to calculate</source>
        <translation>画像が読み込まれていないため、計算するものがありません</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="821"/>
        <source>No folder is chosen for %1: the calculation does not start</source>
        <translation>%1 の保存先フォルダが選ばれていないため、計算を開始しません</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="822"/>
        <source> and </source>
        <translation>と</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodysetup.cpp" line="155"/>
        <source>Setup not saved: %1</source>
        <translation>設定を保存できませんでした: %1</translation>
    </message>
</context>
<context>
    <name>CBarUI</name>
    <message>
        <location filename="../forms/cbarui.ui" line="47"/>
        <source>Fix</source>
        <translation>固定</translation>
    </message>
    <message>
        <location filename="../forms/cbarui.ui" line="57"/>
        <source>Min</source>
        <translation>最小</translation>
    </message>
    <message>
        <location filename="../forms/cbarui.ui" line="83"/>
        <source>Max</source>
        <translation>最大</translation>
    </message>
    <message>
        <location filename="../forms/cbarui.ui" line="14"/>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
</context>
<context>
    <name>CtCalc</name>
    <message>
        <location filename="../forms/ctcalc.ui" line="6"/>
        <source>CT Calc</source>
        <translation>CT 計算</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="33"/>
        <source>Disp R.</source>
        <translation>表示範囲</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="37"/>
        <location filename="../forms/ctcalc.ui" line="45"/>
        <location filename="../forms/ctcalc.ui" line="56"/>
        <location filename="../forms/ctcalc.ui" line="64"/>
        <location filename="../forms/ctcalc.ui" line="78"/>
        <location filename="../forms/ctcalc.ui" line="85"/>
        <location filename="../forms/ctcalc.ui" line="95"/>
        <location filename="../forms/ctcalc.ui" line="102"/>
        <location filename="../forms/ctcalc.ui" line="128"/>
        <location filename="../forms/ctcalc.ui" line="139"/>
        <location filename="../forms/ctcalc.ui" line="150"/>
        <location filename="../forms/ctcalc.ui" line="161"/>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="52"/>
        <location filename="../forms/ctcalc.ui" line="91"/>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="71"/>
        <source>Set To C. Region</source>
        <translation>計算範囲に設定</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="74"/>
        <source>Cacl R.</source>
        <translation>計算範囲</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="118"/>
        <source>Calc</source>
        <translation>計算</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="121"/>
        <source>At Once</source>
        <translation>一括</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="124"/>
        <source>Slice No.</source>
        <translation>スライス番号</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="135"/>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="146"/>
        <source>End</source>
        <translation>終了</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="157"/>
        <source>Spent [sec]</source>
        <translation>所要 [秒]</translation>
    </message>
</context>
<context>
    <name>CtDisp</name>
    <message>
        <location filename="../forms/ctdisp.ui" line="14"/>
        <source>CT display</source>
        <translation>CT 表示</translation>
    </message>
    <message>
        <location filename="../forms/ctdisp.ui" line="33"/>
        <source>Slice No.</source>
        <translation>スライス番号</translation>
    </message>
</context>
<context>
    <name>DispAWLayout</name>
    <message>
        <location filename="../forms/dispawlayout.ui" line="20"/>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
</context>
<context>
    <name>I0ofImage</name>
    <message>
        <location filename="../forms/i0ofimage.ui" line="6"/>
        <location filename="../forms/i0ofimage.ui" line="14"/>
        <source>I0 of Image</source>
        <translation>画像の I0</translation>
    </message>
    <message>
        <location filename="../forms/i0ofimage.ui" line="26"/>
        <source>Calc from XAFS file</source>
        <translation>XAFS ファイルから計算</translation>
    </message>
    <message>
        <location filename="../forms/i0ofimage.ui" line="37"/>
        <source>Eng. Ptn in Img F. Name :</source>
        <translation>画像ファイル名のエネルギー形式 :</translation>
    </message>
</context>
<context>
    <name>ImgDisp</name>
    <message>
        <location filename="../display/imgdisp.cpp" line="91"/>
        <source>Not saved: %1</source>
        <translation>保存できません: %1</translation>
    </message>
</context>
<context>
    <name>ImgDispWCBar</name>
    <message>
        <location filename="../forms/imgdispwcbar.ui" line="14"/>
        <source>Image Display with Color Bar</source>
        <translation>カラーバー付き画像表示</translation>
    </message>
</context>
<context>
    <name>ImgDispWPV</name>
    <message>
        <location filename="../forms/imgdispwpv.ui" line="14"/>
        <source>Image Display with Position and Value</source>
        <translation>位置と値付き画像表示</translation>
    </message>
    <message>
        <location filename="../forms/imgdispwpv.ui" line="108"/>
        <source>Val:</source>
        <translation>値:</translation>
    </message>
    <message>
        <location filename="../forms/imgdispwpv.ui" line="131"/>
        <source>Scale Reset</source>
        <translation>スケールリセット</translation>
    </message>
    <message>
        <location filename="../forms/imgdispwpv.ui" line="62"/>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <location filename="../forms/imgdispwpv.ui" line="85"/>
        <source>Y</source>
        <translation>Y</translation>
    </message>
</context>
<context>
    <name>MessageWindow</name>
    <message>
        <location filename="../mainwindow/messagewindow.cpp" line="25"/>
        <source>qoRm2 Messages</source>
        <translation>qoRm2 メッセージ</translation>
    </message>
    <message>
        <location filename="../mainwindow/messagewindow.cpp" line="41"/>
        <source>Warnings and errors</source>
        <translation>警告とエラー</translation>
    </message>
    <message>
        <location filename="../mainwindow/messagewindow.cpp" line="42"/>
        <source>All messages</source>
        <translation>すべてのメッセージ</translation>
    </message>
    <message>
        <location filename="../mainwindow/messagewindow.cpp" line="61"/>
        <source>Debug</source>
        <translation>デバッグ</translation>
    </message>
    <message>
        <location filename="../mainwindow/messagewindow.cpp" line="63"/>
        <source>Info</source>
        <translation>情報</translation>
    </message>
    <message>
        <location filename="../mainwindow/messagewindow.cpp" line="65"/>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <location filename="../mainwindow/messagewindow.cpp" line="68"/>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message numerus="yes">
        <location filename="../mainwindow/messagewindow.cpp" line="105"/>
        <source>... %n earlier message(s) dropped</source>
        <translation>
            <numerusform>... それ以前のメッセージ %n 件は破棄されました</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../mainwindow/messagewindow.cpp" line="121"/>
        <source>%n message(s) in this session</source>
        <translation>
            <numerusform>このセッションのメッセージ %n 件</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../mainwindow/messagewindow.cpp" line="123"/>
        <source>; the oldest %n are no longer kept</source>
        <translation>
            <numerusform>、うち古い %n 件は保持していません</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PopDockBase</name>
    <message>
        <location filename="../forms/popdockbase.ui" line="75"/>
        <source>Pop/Dock</source>
        <translation>分離/格納</translation>
    </message>
    <message>
        <location filename="../forms/popdockbase.ui" line="14"/>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
</context>
<context>
    <name>ProcCtrl</name>
    <message>
        <location filename="../forms/procctrl.ui" line="6"/>
        <source>Proc Control</source>
        <translation>処理制御</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="17"/>
        <source>CT Proc. Ctrl : </source>
        <translation>CT 処理制御 : </translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="22"/>
        <source>Threads</source>
        <translation>スレッド</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="39"/>
        <source>  Filter</source>
        <translation>  フィルタ</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="49"/>
        <source>Rotation : </source>
        <translation>回転 : </translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="54"/>
        <source>Center</source>
        <translation>中心</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="67"/>
        <location filename="../forms/procctrl.ui" line="147"/>
        <source>[#]</source>
        <translation>[#]</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="72"/>
        <source>  Ax</source>
        <translation>  軸</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="77"/>
        <source>H</source>
        <translation>横</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="83"/>
        <source>V</source>
        <translation>縦</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="98"/>
        <source>Record. COR</source>
        <translation>回転中心の記録</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="103"/>
        <source>Record</source>
        <translation>記録</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="120"/>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="129"/>
        <source>Slice : </source>
        <translation>スライス : </translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="134"/>
        <source>Current</source>
        <translation>現在</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="152"/>
        <source>Auto Exec</source>
        <translation>自動実行</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="157"/>
        <source>From</source>
        <translation>開始</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="170"/>
        <source>To</source>
        <translation>終了</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="183"/>
        <source>Step</source>
        <translation>間隔</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="206"/>
        <source>Angle Orig : </source>
        <translation>角度原点 : </translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="219"/>
        <location filename="../forms/procctrl.ui" line="252"/>
        <source>[deg]</source>
        <translation>[度]</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="234"/>
        <source>Data Set :  </source>
        <translation>データセット :  </translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="239"/>
        <source>Range</source>
        <translation>範囲</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="257"/>
        <source>/</source>
        <translation>/</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="269"/>
        <source>Imgs</source>
        <translation>枚</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="274"/>
        <source>Partial</source>
        <translation>部分</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="286"/>
        <source>Start [#]</source>
        <translation>開始 [#]</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="299"/>
        <source>Using Images[#]</source>
        <translation>使用枚数[#]</translation>
    </message>
    <message>
        <location filename="../recon/procctrl.cpp" line="21"/>
        <source>Ramp</source>
        <translation>ランプ</translation>
    </message>
    <message>
        <location filename="../recon/procctrl.cpp" line="25"/>
        <source>Cosine</source>
        <translation>コサイン</translation>
    </message>
    <message>
        <location filename="../recon/procctrl.cpp" line="31"/>
        <source>Unpadded ramp (earlier results)</source>
        <translation>パディングなしランプ（従来の結果）</translation>
    </message>
</context>
<context>
    <name>SeekCtrl</name>
    <message>
        <location filename="../forms/seekctrl.ui" line="20"/>
        <source>SeekCtrl</source>
        <translation>シーク</translation>
    </message>
    <message>
        <location filename="../forms/seekctrl.ui" line="38"/>
        <location filename="../forms/seekctrl.ui" line="61"/>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
<context>
    <name>SelectAFile</name>
    <message>
        <location filename="../forms/selectafile.ui" line="6"/>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
    <message>
        <location filename="../forms/selectafile.ui" line="14"/>
        <source>Select</source>
        <translation>選択</translation>
    </message>
    <message>
        <location filename="../forms/selectafile.ui" line="35"/>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <location filename="../dataselect/selectafile.cpp" line="29"/>
        <location filename="../dataselect/selectafile.cpp" line="34"/>
        <source>Any file (* *.*)</source>
        <translation>全てのファイル (* *.*)</translation>
    </message>
    <message>
        <location filename="../dataselect/selectafile.cpp" line="34"/>
        <source>Img file (*.img *.his)</source>
        <translation>Img ファイル (*.img *.his)</translation>
    </message>
    <message>
        <location filename="../dataselect/selectafile.cpp" line="34"/>
        <source>Tiff file (*.tif *.tiff)</source>
        <translation>Tiff ファイル (*.tif *.tiff)</translation>
    </message>
</context>
<context>
    <name>SelectAImgFile</name>
    <message>
        <location filename="../forms/selectaimgfile.ui" line="6"/>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
    <message>
        <location filename="../forms/selectaimgfile.ui" line="14"/>
        <source>Exp Time</source>
        <translation>露光時間</translation>
    </message>
    <message>
        <location filename="../forms/selectaimgfile.ui" line="26"/>
        <source>[s]</source>
        <translation>[秒]</translation>
    </message>
    <message>
        <location filename="../forms/selectaimgfile.ui" line="31"/>
        <source>Show Img</source>
        <translation>画像表示</translation>
    </message>
</context>
<context>
    <name>SelectDataDir</name>
    <message>
        <location filename="../forms/selectdatadir.ui" line="1"/>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="1"/>
        <source>Eng. Dirs</source>
        <translation>エネルギー別ディレクトリ</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="1"/>
        <source>KVE Std.</source>
        <translation>KVE 標準</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="1"/>
        <source>RX4</source>
        <translation>RX4</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="1"/>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="1"/>
        <source>Set</source>
        <translation>セット</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="1"/>
        <source>Pattern</source>
        <translation>パターン</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="1"/>
        <source>Sel. Meta File</source>
        <translation>メタファイル選択</translation>
    </message>
    <message>
        <location filename="../dataselect/selectdatadir.cpp" line="1"/>
        <source>Sel. Data Dir.</source>
        <translation>データディレクトリ選択</translation>
    </message>
</context>
<context>
    <name>SelectDataFiles</name>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="6"/>
        <source>SelectDataFiles</source>
        <translation>データファイル選択</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="21"/>
        <source>Data Select</source>
        <translation>データ選択</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="26"/>
        <source>New</source>
        <translation>新規</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="32"/>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="37"/>
        <source>keep Conds.</source>
        <translation>条件保持</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="56"/>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="61"/>
        <source>Exp. Time[s]</source>
        <translation>露光時間[秒]</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="85"/>
        <source>Multi.</source>
        <translation>複数回</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="86"/>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;When Checked : The first file in the list will be read multitimes ( ex. 180 times )&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;チェック時 : リストの最初のファイルを複数回 ( 例 180 回 ) 読み込みます&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <location filename="../dataselect/selectdatafiles.cpp" line="21"/>
        <source>Itex File (*.img *.his)</source>
        <translation>Itex ファイル (*.img *.his)</translation>
    </message>
    <message>
        <location filename="../dataselect/selectdatafiles.cpp" line="21"/>
        <source>Tiff File (*.tif *.tiff)</source>
        <translation>Tiff ファイル (*.tif *.tiff)</translation>
    </message>
    <message>
        <location filename="../dataselect/selectdatafiles.cpp" line="21"/>
        <source>Any Files (* *.*)</source>
        <translation>全てのファイル (* *.*)</translation>
    </message>
</context>
<context>
    <name>SelectDir</name>
    <message>
        <location filename="../forms/selectdir.ui" line="6"/>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
    <message>
        <location filename="../forms/selectdir.ui" line="14"/>
        <source>Sel. Dir</source>
        <translation>ディレクトリ選択</translation>
    </message>
</context>
<context>
    <name>Sinogram</name>
    <message>
        <location filename="../forms/sinogram.ui" line="6"/>
        <source>Sinogram</source>
        <translation>サイノグラム</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="26"/>
        <source>CoR</source>
        <translation>回転中心</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="30"/>
        <source>1000</source>
        <translation>1000</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="36"/>
        <source>Alter. Stack</source>
        <translation>交互積層</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="39"/>
        <source>Y Offset</source>
        <translation>Y オフセット</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="43"/>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="47"/>
        <source>Move Y w. Mouse</source>
        <translation>マウスで Y 移動</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="50"/>
        <source>Guess CoR</source>
        <translation>回転中心推定</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="54"/>
        <source>0.35</source>
        <translation>0.35</translation>
    </message>
</context>
</TS>
