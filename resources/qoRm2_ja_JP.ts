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
        <location filename="../mainwindow/body.cpp" line="169"/>
        <source>Raw Image</source>
        <translation>生画像</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="417"/>
        <location filename="../mainwindow/bodymenu.cpp" line="71"/>
        <source>Calc</source>
        <translation>計算</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="470"/>
        <source>0 %</source>
        <translation>0 %</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="502"/>
        <source>Save Setup</source>
        <translation>設定を保存</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="507"/>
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
        <location filename="../mainwindow/body.cpp" line="173"/>
        <source>I0 Image</source>
        <translation>I0 画像</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="48"/>
        <location filename="../mainwindow/body.cpp" line="174"/>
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
        <location filename="../forms/body.ui" line="135"/>
        <source>Sequential Exec</source>
        <translation>逐次実行</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="140"/>
        <location filename="../mainwindow/bodymenu.cpp" line="83"/>
        <source>Seq. Calc.</source>
        <translation>逐次計算</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="146"/>
        <source>From</source>
        <translation>開始</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="157"/>
        <source>To</source>
        <translation>終了</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="168"/>
        <source>Keep on New Sets</source>
        <translation>新しいセットでも保持</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="173"/>
        <location filename="../forms/body.ui" line="180"/>
        <location filename="../forms/body.ui" line="390"/>
        <location filename="../forms/body.ui" line="461"/>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="187"/>
        <source>[s]</source>
        <translation>[秒]</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="192"/>
        <source>Progress Msg.</source>
        <translation>進行状況</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="236"/>
        <source>Auto Save Img</source>
        <translation>画像を自動保存</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="245"/>
        <source>Auto Save Data</source>
        <translation>データを自動保存</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="254"/>
        <source>Auto Save TIFF</source>
        <translation>TIFF 自動保存</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="255"/>
        <source>One-page 32-bit float TIFF of the calculation region, with the limits and offset of the data file</source>
        <translation>計算領域を 1 ページの 32 ビット浮動小数点 TIFF で保存（データファイルと同じ上下限とオフセット）</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="266"/>
        <source>Save in Sub Folders</source>
        <translation>サブフォルダに保存</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="268"/>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;When this option is selected but neither &apos;of Energy&apos; nor &apos;of Slice&apos; is selected, it works as if &apos;of Slice&apos; is selected.W&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;このオプションを選び「エネルギー別」も「スライス別」も選ばない場合は、「スライス別」と同じ動作になります。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="273"/>
        <source>of Energy</source>
        <translation>エネルギー別</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="278"/>
        <source>of Slice</source>
        <translation>スライス別</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="290"/>
        <location filename="../mainwindow/body.cpp" line="127"/>
        <source>Offset</source>
        <translation>オフセット</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="295"/>
        <location filename="../forms/body.ui" line="308"/>
        <source>10</source>
        <translation>10</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="303"/>
        <location filename="../mainwindow/body.cpp" line="127"/>
        <source>Upper Limit</source>
        <translation>上限</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="316"/>
        <location filename="../mainwindow/body.cpp" line="128"/>
        <source>Lower Limit</source>
        <translation>下限</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="321"/>
        <source>-10</source>
        <translation>-10</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="352"/>
        <source>CT Image</source>
        <translation>CT 画像</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="357"/>
        <source>CT1</source>
        <translation>CT1</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="363"/>
        <location filename="../mainwindow/body.cpp" line="190"/>
        <source>CT2</source>
        <translation>CT2</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="368"/>
        <source>Show Res.</source>
        <translation>結果表示</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="380"/>
        <source>Fix Color Scale</source>
        <translation>カラースケール固定</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="385"/>
        <location filename="../mainwindow/body.cpp" line="128"/>
        <source>Min</source>
        <translation>最小</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="398"/>
        <location filename="../mainwindow/body.cpp" line="128"/>
        <source>Max</source>
        <translation>最大</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="403"/>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="428"/>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="433"/>
        <location filename="../forms/body.ui" line="447"/>
        <source>--</source>
        <translation>--</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="442"/>
        <source>End</source>
        <translation>終了</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="456"/>
        <source>Spent</source>
        <translation>所要</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="110"/>
        <source>qoRm2 Images</source>
        <translation>qoRm2 画像</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="120"/>
        <location filename="../mainwindow/body.cpp" line="1050"/>
        <source>%1 %, %2 left</source>
        <translation>%1 %、残り %2</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="136"/>
        <source>Sel. I0 File Set</source>
        <translation>I0 ファイル選択</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="169"/>
        <source>Measured Raw Image</source>
        <translation>測定生画像</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="171"/>
        <source>CT Reconstructed Image</source>
        <translation>CT 再構成画像</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="171"/>
        <source>CT Reconstruction</source>
        <translation>CT 再構成</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="175"/>
        <source>CT Images</source>
        <translation>CT 画像</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="175"/>
        <source>CT images</source>
        <translation>CT 画像一覧</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="176"/>
        <source>3D View</source>
        <translation>3D 表示</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="176"/>
        <source>Reconstructed Body View</source>
        <translation>再構成像の立体表示</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="267"/>
        <source>I0 of Raw Image</source>
        <translation>生画像の I0</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="268"/>
        <source>I0 of I0 Image</source>
        <translation>I0 画像の I0</translation>
    </message>
    <message numerus="yes">
        <location filename="../mainwindow/body.cpp" line="540"/>
        <source>%n result file(s) not saved; last: %1</source>
        <translation>
            <numerusform>%n 個の結果ファイルを保存できません。最後: %1</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="1040"/>
        <source>%1, %2 left</source>
        <translation>%1、残り %2</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="170"/>
        <source>Sinogram</source>
        <translation>サイノグラム</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="170"/>
        <source>Check Sinogram</source>
        <translation>サイノグラム確認</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="188"/>
        <source>CT2 %1</source>
        <translation>CT2 %1</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="188"/>
        <location filename="../mainwindow/body.cpp" line="190"/>
        <source>CT Calc2 %1</source>
        <translation>CT 計算2 %1</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="539"/>
        <source>Messages...</source>
        <translation>メッセージ...</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="582"/>
        <source>Loading images %1 / %2</source>
        <translation>画像を読込中 %1 / %2</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="610"/>
        <source>Loading images %1 / %2, frame %3 / %4</source>
        <translation>画像を読込中 %1 / %2、フレーム %3 / %4</translation>
    </message>
    <message numerus="yes">
        <location filename="../mainwindow/body.cpp" line="704"/>
        <location filename="../mainwindow/body.cpp" line="733"/>
        <source>Done: %n image(s) in the set</source>
        <translation>
            <numerusform>完了: データセットの画像 %n 枚</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="922"/>
        <location filename="../mainwindow/body.cpp" line="1039"/>
        <source>Calculating slice %1 of %2</source>
        <translation>スライス計算中 %1 / %2</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="917"/>
        <location filename="../mainwindow/body.cpp" line="927"/>
        <source>Calculating slice %1</source>
        <translation>スライス %1 を計算中</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="1024"/>
        <source>Stopped after %1 s</source>
        <translation>中止 (%1 秒)</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="1025"/>
        <source>Done in %1 s</source>
        <translation>完了 (%1 秒)</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="1021"/>
        <location filename="../mainwindow/bodysession.cpp" line="47"/>
        <source>Not calculated</source>
        <translation>計算されませんでした</translation>
    </message>
    <message numerus="yes">
        <location filename="../mainwindow/body.cpp" line="736"/>
        <source>The new selection holds no file; the %n image(s) loaded before stay</source>
        <translation>
            <numerusform>新しい選択にファイルがありません。読込済みの画像 %n 枚はそのまま残ります</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../mainwindow/body.cpp" line="739"/>
        <source>No file of the new selection could be loaded (%1 refused, first: %2); the %n image(s) loaded before stay</source>
        <translation>
            <numerusform>新しく選択したファイルを 1 つも読み込めませんでした (読込不可 %1 件、最初: %2)。読込済みの画像 %n 枚はそのまま残ります</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="752"/>
        <source>No new images were loaded: the calculation does not start</source>
        <translation>新しい画像を読み込めなかったため、計算を開始しません</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="859"/>
        <source>No images are loaded: there is nothing to calculate</source>
        <translation>画像が読み込まれていないため、計算するものがありません</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="937"/>
        <source>A calculation is running; &quot;Calc&quot; stops it before a preview</source>
        <translation>計算中です。プレビューの前に「計算」で停止してください</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="941"/>
        <source>No images are loaded: there is nothing to preview</source>
        <translation>画像が読み込まれていないため、プレビューできません</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="945"/>
        <source>Preview: k must be 0 or more and s more than 0 (k %1, s %2)</source>
        <translation>プレビュー: k は 0 以上、s は 0 より大きくしてください (k %1, s %2)</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="977"/>
        <source>Preview of slice %1 at %2 CoRs</source>
        <translation>スライス %1 を %2 通りの回転中心でプレビュー</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="995"/>
        <source>No folder is chosen for %1: the calculation does not start</source>
        <translation>%1 の保存先フォルダが選ばれていないため、計算を開始しません</translation>
    </message>
    <message>
        <location filename="../mainwindow/body.cpp" line="996"/>
        <source> and </source>
        <translation>と</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodysetup.cpp" line="188"/>
        <source>Setup not saved: %1</source>
        <translation>設定を保存できませんでした: %1</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodypeer.cpp" line="79"/>
        <source>Loading first Data Set</source>
        <translation>最初のデータセットを読込中</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodypeer.cpp" line="86"/>
        <source>Loading next Data Set</source>
        <translation>次のデータセットを読込中</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodypeer.cpp" line="104"/>
        <source>The sequential run stops: the calculation of set %1 did not start</source>
        <translation>逐次計算を中止します: セット %1 の計算を開始できませんでした</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodypeer.cpp" line="120"/>
        <source>2dSpekla connected (%1:%2)</source>
        <translation>2dSpekla に接続しました (%1:%2)</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodypeer.cpp" line="123"/>
        <source>2dSpekla is not reachable at %1:%2 (%3); the link tries again every second</source>
        <translation>2dSpekla (%1:%2) に接続できません (%3)。毎秒再接続を試みます</translation>
    </message>
    <message numerus="yes">
        <location filename="../mainwindow/bodypeer.cpp" line="1"/>
        <source>The sequential run ended; %n set(s) loaded no image</source>
        <translation>
            <numerusform>逐次実行が終了しました。%n 個のセットは画像を読み込めませんでした</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../mainwindow/bodypeer.cpp" line="1"/>
        <source>Set %1 (%2) of the sequential run loaded no image: it is skipped and counted as failed</source>
        <translation>逐次実行のセット %1 (%2) は画像を読み込めませんでした。このセットは飛ばし、失敗として数えます</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodypeer.cpp" line="1"/>
        <source>A sequential run is on: &quot;seq_exec_calc&quot; starts no other</source>
        <translation>逐次実行中です。&quot;seq_exec_calc&quot; は別の実行を始めません</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodypeer.cpp" line="1"/>
        <source>The list of data sets is empty: the sequential run does not start</source>
        <translation>データセットの一覧が空です。逐次実行は始まりません</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodypeer.cpp" line="1"/>
        <source>seq_exec_calc %1: FROM and TO are whole numbers; the sequential run does not start</source>
        <translation>seq_exec_calc %1: FROM と TO は整数です。逐次実行は始まりません</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodypeer.cpp" line="1"/>
        <source>seq_exec_calc %1 %2: the list holds the sets 1 to %3; the sequential run does not start</source>
        <translation>seq_exec_calc %1 %2: 一覧のセットは 1 から %3 までです。逐次実行は始まりません</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodypeer.cpp" line="1"/>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodypeer.cpp" line="1"/>
        <source>2dSpekla at %1:%2
Last request: %3
Last answer: %4</source>
        <translation>2dSpekla (%1:%2)
最後の要求: %3
最後の応答: %4</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="53"/>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="54"/>
        <source>Data Select...</source>
        <translation>データ選択...</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="56"/>
        <source>I0...</source>
        <translation>I0...</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="58"/>
        <source>BG...</source>
        <translation>BG...</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="61"/>
        <source>Load Setup...</source>
        <translation>設定を読込...</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="63"/>
        <source>Save Setup...</source>
        <translation>設定を保存...</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="66"/>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="69"/>
        <source>&amp;Run</source>
        <translation>実行(&amp;R)</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="76"/>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="79"/>
        <source>Guess CoR</source>
        <translation>回転中心推定</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="81"/>
        <source>Preview</source>
        <translation>プレビュー</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="86"/>
        <source>Undo Slice/CoR</source>
        <translation>スライス/回転中心を元に戻す</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="90"/>
        <source>&amp;View</source>
        <translation>表示(&amp;V)</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="97"/>
        <source>Message Window</source>
        <translation>メッセージウィンドウ</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="99"/>
        <source>Scale Reset</source>
        <translation>スケールリセット</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="102"/>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="103"/>
        <source>User Guide</source>
        <translation>ユーザーガイド</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="106"/>
        <location filename="../mainwindow/bodymenu.cpp" line="109"/>
        <source>About qoRm2</source>
        <translation>qoRm2 について</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="110"/>
        <source>qoRm2 %1
X-ray CT reconstruction for the beamline.</source>
        <translation>qoRm2 %1
ビームライン用 X 線 CT 再構成</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="141"/>
        <source>qoRm2 User Guide</source>
        <translation>qoRm2 ユーザーガイド</translation>
    </message>
    <message>
        <location filename="../mainwindow/bodymenu.cpp" line="185"/>
        <source>Nothing to undo: the slice and the CoR are as they were</source>
        <translation>元に戻す操作はありません: スライスと回転中心は変わっていません</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="291"/>
        <source>Saves every calculated slice as a data file in the data folder</source>
        <translation>計算した各スライスをデータフォルダーにデータファイルとして保存します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="279"/>
        <source>Saves every calculated slice as a picture in the image folder</source>
        <translation>計算した各スライスを画像フォルダーに画像として保存します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="499"/>
        <source>Starts the calculation with the chosen engine (F5), or stops it (Esc)</source>
        <translation>選んだエンジンで計算を開始（F5）、または停止（Esc）します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="535"/>
        <source>Time the calculation ended</source>
        <translation>計算の終了時刻</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="552"/>
        <source>Seconds the calculation took</source>
        <translation>計算にかかった秒数</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="518"/>
        <source>Time the calculation started</source>
        <translation>計算の開始時刻</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="482"/>
        <source>Slice value at the top of the fixed colour scale</source>
        <translation>固定カラースケールの上端のスライス値</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="466"/>
        <source>Slice value at the bottom of the fixed colour scale</source>
        <translation>固定カラースケールの下端のスライス値</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="119"/>
        <source>Starts or stops 2DA on every slice from From to To by Step of the processing panel</source>
        <translation>処理パネルの From から To まで Step ごとの全スライスの 2DA を開始・停止します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="382"/>
        <source>Values below it are saved in data files as 0 (before the offset)</source>
        <translation>これより小さい値はデータファイルに 0 として保存します（オフセットの前）</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="350"/>
        <source>Added to every value of a saved data file</source>
        <translation>保存するデータファイルの全ての値に加える値</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="366"/>
        <source>Values above it are saved in data files as 0 (before the offset)</source>
        <translation>これより大きい値はデータファイルに 0 として保存します（オフセットの前）</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="217"/>
        <source>Seconds the last stage of the sequential run took</source>
        <translation>連続実行の直前の段階にかかった秒数</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="103"/>
        <source>Asks 2dSpekla to run 2DA on the current slice</source>
        <translation>現在のスライスの 2DA 解析を 2dSpekla に依頼します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="453"/>
        <source>Keeps the colour scale of the result views at Min to Max</source>
        <translation>結果表示のカラースケールを Min〜Max に固定します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="95"/>
        <source>Connects to 2dSpekla, or shows the state of the link</source>
        <translation>2dSpekla に接続、またはリンクの状態を表示します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="607"/>
        <source>Loads the settings of a setup file (.cfg)</source>
        <translation>設定ファイル（.cfg）の設定を読み込みます</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="564"/>
        <source>Progress of the calculation in per cent, with the time left</source>
        <translation>計算の進み具合（％）と残り時間</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="237"/>
        <source>Stage of the sequential run, with the time left while it calculates</source>
        <translation>連続実行の段階。計算中は残り時間も示します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="599"/>
        <source>Saves the settings to a setup file (.cfg)</source>
        <translation>設定を設定ファイル（.cfg）に保存します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="421"/>
        <source>CT1: one slice in the window's own engine, shown in "CT Reconstructed Image"</source>
        <translation>CT1: ウィンドウ内のエンジンで 1 スライスを計算し「CT 再構成画像」に表示します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="430"/>
        <source>CT2: the parallel engines, one slice or the range From to To</source>
        <translation>CT2: 並列エンジンで 1 スライス、または From〜To の範囲を計算します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="86"/>
        <source>A click on the raw image also asks 2dSpekla to load the files of that slice</source>
        <translation>生画像をクリックすると、そのスライスのファイルの読込を 2dSpekla にも依頼します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="162"/>
        <source>Starts or stops the sequential run: loads and calculates the data sets From to To in turn</source>
        <translation>連続実行を開始・停止します: From から To までのデータセットを順に読み込み計算します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="176"/>
        <source>First data set of the sequential run, counted from 1 (1 to 9999)</source>
        <translation>連続実行の最初のデータセット。1 から数えます（1〜9999）</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="190"/>
        <source>Last data set of the sequential run, counted from 1 (1 to 9999)</source>
        <translation>連続実行の最後のデータセット。1 から数えます（1〜9999）</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="72"/>
        <source>Shows the I0 panels of the raw image and of the I0 image</source>
        <translation>生画像と I0 画像の I0 パネルを表示します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="64"/>
        <source>Shows the controls of a CT-XAFS series: data directory, I0 file set and sequential run</source>
        <translation>CT-XAFS 系列の操作（データディレクトリ、I0 ファイルセット、連続実行）を表示します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="438"/>
        <source>The engines also make pictures of their slices for display</source>
        <translation>エンジンは表示用にスライスの画像も作ります</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="645"/>
        <source>Opens the window of all messages of this session</source>
        <translation>このセッションの全メッセージのウィンドウを開きます</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="635"/>
        <source>The last warning or link state; all messages are in the message window</source>
        <translation>最新の警告またはリンク状態。全メッセージはメッセージウィンドウにあります</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="322"/>
        <source>Saves into one sub-folder per data set (energy)</source>
        <translation>データセット（エネルギー）ごとのサブフォルダーに保存します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="330"/>
        <source>Saves into one sub-folder per slice</source>
        <translation>スライスごとのサブフォルダーに保存します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="207"/>
        <source>Seconds since the sequential run started</source>
        <translation>連続実行の開始からの秒数</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="111"/>
        <source>2dSpekla also runs 2DA on the files of a slice it has loaded</source>
        <translation>2dSpekla は読み込んだスライスのファイルに 2DA も実行します</translation>
    </message>
    <message>
        <location filename="../forms/body.ui" line="199"/>
        <source>Keeps From and To when a new list of data sets comes; otherwise they span the whole list</source>
        <translation>新しいデータセット一覧でも From と To を保ちます。オフでは一覧全体になります</translation>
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
        <location filename="../forms/cbarui.ui" line="73"/>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <location filename="../forms/cbarui.ui" line="83"/>
        <source>Max</source>
        <translation>最大</translation>
    </message>
    <message>
        <location filename="../forms/cbarui.ui" line="99"/>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <location filename="../forms/cbarui.ui" line="14"/>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
    <message>
        <location filename="../forms/cbarui.ui" line="47"/>
        <source>Keeps the colour scale when a new image comes</source>
        <translation>新しい画像でもカラースケールを保ちます</translation>
    </message>
    <message>
        <location filename="../forms/cbarui.ui" line="96"/>
        <source>Image value at the top of the colour scale</source>
        <translation>カラースケールの上端の画像値</translation>
    </message>
    <message>
        <location filename="../forms/cbarui.ui" line="67"/>
        <source>Image value at the bottom of the colour scale</source>
        <translation>カラースケールの下端の画像値</translation>
    </message>
</context>
<context>
    <name>CorPreviewWindow</name>
    <message>
        <location filename="../recon/corpreviewwindow.cpp" line="157"/>
        <source>CoR Preview</source>
        <translation>回転中心プレビュー</translation>
    </message>
    <message>
        <location filename="../recon/corpreviewwindow.cpp" line="233"/>
        <source>%1 of %2 slices</source>
        <translation>%1 / %2 スライス</translation>
    </message>
    <message>
        <location filename="../recon/corpreviewwindow.cpp" line="235"/>
        <source>; sharpest at CoR %1 (total variation, slices of one sub-pixel phase compared)</source>
        <translation>; 最も鮮明な回転中心 %1（全変動を同じサブピクセル位相のスライス間で比較）</translation>
    </message>
    <message>
        <location filename="../recon/corpreviewwindow.cpp" line="238"/>
        <source>; stopped</source>
        <translation>; 停止</translation>
    </message>
    <message>
        <location filename="../recon/corpreviewwindow.cpp" line="239"/>
        <source>. Click a slice to take its CoR; wheel zooms, drag pans, right click fits.</source>
        <translation>。スライスをクリックでその回転中心を採用、ホイールで拡大縮小、ドラッグで移動、右クリックで全体表示。</translation>
    </message>
    <message>
        <location filename="../recon/corpreviewwindow.cpp" line="186"/>
        <source>Method of the trial slices of the next preview: Gridrec is many times faster, FBP is the method of Calc</source>
        <translation>次のプレビューの試行スライスの再構成法: Gridrec は数倍高速、FBP は Calc と同じ方法</translation>
    </message>
    <message>
        <location filename="../recon/corpreviewwindow.cpp" line="190"/>
        <source>Algorithm</source>
        <translation>アルゴリズム</translation>
    </message>
</context>
<context>
    <name>CorStrip</name>
    <message>
        <location filename="../recon/corpreviewwindow.cpp" line="74"/>
        <source>calculating</source>
        <translation>計算中</translation>
    </message>
    <message>
        <location filename="../recon/corpreviewwindow.cpp" line="86"/>
        <source>CoR %1</source>
        <translation>中心 %1</translation>
    </message>
    <message>
        <location filename="../recon/corpreviewwindow.cpp" line="90"/>
        <source>best</source>
        <translation>最良</translation>
    </message>
    <message>
        <location filename="../recon/corpreviewwindow.cpp" line="96"/>
        <source>best, chosen</source>
        <translation>最良、選択中</translation>
    </message>
    <message>
        <location filename="../recon/corpreviewwindow.cpp" line="98"/>
        <source>chosen</source>
        <translation>選択中</translation>
    </message>
    <message>
        <location filename="../recon/corpreviewwindow.cpp" line="89"/>
        <source>TV %1</source>
        <translation>TV %1</translation>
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
    <message>
        <location filename="../forms/ctcalc.ui" line="153"/>
        <source>Shows the slice at the end only; off, after each row as it grows</source>
        <translation>完成したスライスだけを表示します。オフでは行ごとに途中経過を表示します</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="94"/>
        <source>Left edge of the calculation region, in pixels</source>
        <translation>計算領域の左端（ピクセル）</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="117"/>
        <source>Right edge of the calculation region, in pixels</source>
        <translation>計算領域の右端（ピクセル）</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="104"/>
        <source>Top edge of the calculation region, in pixels</source>
        <translation>計算領域の上端（ピクセル）</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="127"/>
        <source>Bottom edge of the calculation region, in pixels</source>
        <translation>計算領域の下端（ピクセル）</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="38"/>
        <source>Left edge of the shown part of the slice, in pixels</source>
        <translation>スライスの表示部分の左端（ピクセル）</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="63"/>
        <source>Right edge of the shown part of the slice, in pixels</source>
        <translation>スライスの表示部分の右端（ピクセル）</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="49"/>
        <source>Top edge of the shown part of the slice, in pixels</source>
        <translation>スライスの表示部分の上端（ピクセル）</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="74"/>
        <source>Bottom edge of the shown part of the slice, in pixels</source>
        <translation>スライスの表示部分の下端（ピクセル）</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="190"/>
        <source>Time the calculation ended</source>
        <translation>計算の終了時刻</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="85"/>
        <source>Makes the shown part the calculation region</source>
        <translation>表示部分を計算領域にします</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="162"/>
        <source>Slice shown here</source>
        <translation>ここに表示しているスライス</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="204"/>
        <source>Seconds the calculation took</source>
        <translation>計算にかかった秒数</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="147"/>
        <source>Calculates the current slice, or stops the calculation</source>
        <translation>現在のスライスを計算、または計算を停止します</translation>
    </message>
    <message>
        <location filename="../forms/ctcalc.ui" line="176"/>
        <source>Time the calculation started</source>
        <translation>計算の開始時刻</translation>
    </message>
</context>
<context>
    <name>CtCalcPanel</name>
    <message>
        <location filename="../recon/ctcalcpanel.cpp" line="33"/>
        <source>Calculation region %1</source>
        <translation>計算領域 %1</translation>
    </message>
    <message>
        <location filename="../recon/ctcalcpanel.cpp" line="38"/>
        <source>Display region</source>
        <translation>表示領域</translation>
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
    <message>
        <location filename="../forms/ctdisp.ui" line="40"/>
        <source>Slice of the image shown</source>
        <translation>表示している画像のスライス</translation>
    </message>
</context>
<context>
    <name>CtView</name>
    <message>
        <location filename="../forms/ctview.ui" line="2"/>
        <source>ctView</source>
        <translation>CT ビュー</translation>
    </message>
    <message>
        <location filename="../forms/ctview.ui" line="2"/>
        <source>Img Size in Pix</source>
        <translation>画像サイズ [px]</translation>
    </message>
    <message>
        <location filename="../forms/ctview.ui" line="2"/>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;The size of screen. Firstly, they should be so small as 256 to work quickly. When the settings, like obserbing direction, position of closs-section, and color range, are decided, it should be set larger as 1024 or so to get high resolution results.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;表示画像のサイズです。最初は 256 程度に小さくして軽快に操作し、観察方向・断面の位置・色の範囲などが決まったら、1024 程度に大きくして高解像度の結果を得てください。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <location filename="../forms/ctview.ui" line="2"/>
        <source>256</source>
        <translation>256</translation>
    </message>
    <message>
        <location filename="../forms/ctview.ui" line="2"/>
        <source>Save Image</source>
        <translation>画像を保存</translation>
    </message>
    <message>
        <location filename="../forms/ctview.ui" line="2"/>
        <source>Add Slice Set</source>
        <translation>スライスセット追加</translation>
    </message>
    <message>
        <location filename="../forms/ctview.ui" line="2"/>
        <source>Link C. Section</source>
        <translation>断面を連動</translation>
    </message>
    <message>
        <location filename="../view3d/ctview.cpp" line="32"/>
        <source>Supported File Types are : %1
 and also SVG.</source>
        <translation>保存できるファイル形式 : %1
 および SVG</translation>
    </message>
    <message>
        <location filename="../view3d/ctview.cpp" line="293"/>
        <source>Any (* *.*)</source>
        <translation>全てのファイル (* *.*)</translation>
    </message>
    <message>
        <location filename="../forms/ctview.ui" line="2"/>
        <source>Adds a panel for one more set of slices</source>
        <translation>スライスセットのパネルをもう 1 つ追加します</translation>
    </message>
    <message>
        <location filename="../forms/ctview.ui" line="2"/>
        <source>Moving the cross-section of one set moves those of all sets</source>
        <translation>1 つのセットの断面を動かすと全セットの断面が動きます</translation>
    </message>
    <message>
        <location filename="../forms/ctview.ui" line="2"/>
        <source>Saves the view as a picture</source>
        <translation>表示を画像として保存します</translation>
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
        <location filename="../forms/i0ofimage.ui" line="19"/>
        <source>1.0</source>
        <translation>1.0</translation>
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
    <message>
        <location filename="../forms/i0ofimage.ui" line="42"/>
        <source>####_####</source>
        <translation>####_####</translation>
    </message>
    <message>
        <location filename="../forms/i0ofimage.ui" line="30"/>
        <source>Takes I0 from the XAFS file at the energy of the data set</source>
        <translation>データセットのエネルギーでの I0 を XAFS ファイルから取ります</translation>
    </message>
    <message>
        <location filename="../forms/i0ofimage.ui" line="49"/>
        <source>Where the energy stands in the file names; # marks a digit</source>
        <translation>ファイル名の中のエネルギーの位置。# は数字 1 桁</translation>
    </message>
    <message>
        <location filename="../forms/i0ofimage.ui" line="20"/>
        <source>I0 of the images, in counts (used when not calculated from the XAFS file)</source>
        <translation>画像の I0（カウント）。XAFS ファイルから計算しないときに使います</translation>
    </message>
</context>
<context>
    <name>ImageFormat</name>
    <message>
        <location filename="../imagedata/imageformat.cpp" line="15"/>
        <source>Itex File (*.img *.his)</source>
        <translation>Itex ファイル (*.img *.his)</translation>
    </message>
    <message>
        <location filename="../imagedata/imageformat.cpp" line="17"/>
        <source>Tiff File (*.tif *.tiff)</source>
        <translation>Tiff ファイル (*.tif *.tiff)</translation>
    </message>
    <message>
        <location filename="../imagedata/imageformat.cpp" line="19"/>
        <source>HDF5 File (*.h5 *.hdf5)</source>
        <translation>HDF5 ファイル (*.h5 *.hdf5)</translation>
    </message>
    <message>
        <location filename="../imagedata/imageformat.cpp" line="24"/>
        <source>Any Files (* *.*)</source>
        <translation>全てのファイル (* *.*)</translation>
    </message>
</context>
<context>
    <name>ImgDisp</name>
    <message>
        <location filename="../display/imgdisp.cpp" line="128"/>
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
        <location filename="../forms/imgdispwpv.ui" line="72"/>
        <location filename="../forms/imgdispwpv.ui" line="95"/>
        <location filename="../forms/imgdispwpv.ui" line="118"/>
        <source>0</source>
        <translation>0</translation>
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
    <message>
        <location filename="../forms/imgdispwpv.ui" line="69"/>
        <source>x of the pointer on the image, in pixels</source>
        <translation>画像上のポインターの x（ピクセル）</translation>
    </message>
    <message>
        <location filename="../forms/imgdispwpv.ui" line="95"/>
        <source>y of the pointer on the image, in pixels</source>
        <translation>画像上のポインターの y（ピクセル）</translation>
    </message>
    <message>
        <location filename="../forms/imgdispwpv.ui" line="140"/>
        <source>Fits the whole image into the view (also a right click)</source>
        <translation>画像全体を表示に合わせます（右クリックでも）</translation>
    </message>
    <message>
        <location filename="../forms/imgdispwpv.ui" line="121"/>
        <source>Image value under the pointer</source>
        <translation>ポインター位置の画像値</translation>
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
    <message>
        <location filename="../mainwindow/messagewindow.cpp"/>
        <source>The least severe messages listed</source>
        <translation>一覧に載せる最も軽いメッセージの段階</translation>
    </message>
</context>
<context>
    <name>NumberField</name>
    <message>
        <location filename="../display/numberfield.cpp" line="73"/>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <location filename="../display/numberfield.cpp" line="78"/>
        <source>%1 to %2</source>
        <translation>%1 ～ %2</translation>
    </message>
    <message>
        <location filename="../display/numberfield.cpp" line="86"/>
        <source>&quot;%1&quot; is no number</source>
        <translation>「%1」は数値ではありません</translation>
    </message>
    <message>
        <location filename="../display/numberfield.cpp" line="96"/>
        <source>%1 is no finite number</source>
        <translation>%1 は有限の数値ではありません</translation>
    </message>
    <message>
        <location filename="../display/numberfield.cpp" line="98"/>
        <source>%1 is no whole number</source>
        <translation>%1 は整数ではありません</translation>
    </message>
    <message>
        <location filename="../display/numberfield.cpp" line="100"/>
        <source>%1 is outside %2</source>
        <translation>%1 は範囲 %2 の外です</translation>
    </message>
    <message>
        <location filename="../display/numberfield.cpp" line="109"/>
        <location filename="../display/numberfield.cpp" line="127"/>
        <source>%1: %2; it stays %3</source>
        <translation>%1: %2。値は %3 のままです</translation>
    </message>
    <message>
        <location filename="../display/numberfield.cpp"/>
        <source>%1 (%2)</source>
        <translation>%1（%2）</translation>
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
    <message>
        <location filename="../forms/popdockbase.ui" line="75"/>
        <source>Moves the panel into a window of its own, or back</source>
        <translation>パネルを独立したウィンドウに出す、または戻します</translation>
    </message>
</context>
<context>
    <name>ProcCtrl</name>
    <message>
        <location filename="../recon/procctrl.cpp" line="110"/>
        <source>FBP: filtered back-projection; Gridrec: Fourier gridding, many times faster, the same slice but for the finest detail</source>
        <translation>FBP: フィルター補正逆投影。Gridrec: フーリエグリッディング、数倍高速で、最も細かい部分以外は同じスライス</translation>
    </message>
    <message>
        <location filename="../recon/procctrl.cpp" line="114"/>
        <source>  Algorithm</source>
        <translation>  アルゴリズム</translation>
    </message>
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
        <location filename="../forms/procctrl.ui" line="34"/>
        <source>/32</source>
        <translation>/32</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="39"/>
        <source>  Filter</source>
        <translation>  フィルタ</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="47"/>
        <source>  Rings</source>
        <translation>  リング除去</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="56"/>
        <source>Strength: median window in pixels (sorting, profile), damping width in frequency bins (wavelet-fft)</source>
        <translation>強度: メディアン窓の幅 [画素]（sorting、profile）、減衰幅 [周波数ビン]（wavelet-fft）</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="74"/>
        <source>Rotation : </source>
        <translation>回転 : </translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="79"/>
        <location filename="../recon/procctrl.cpp" line="86"/>
        <source>Center</source>
        <translation>中心</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="84"/>
        <location filename="../forms/procctrl.ui" line="164"/>
        <source>1000</source>
        <translation>1000</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="92"/>
        <location filename="../forms/procctrl.ui" line="172"/>
        <source>[#]</source>
        <translation>[#]</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="97"/>
        <source>  Ax</source>
        <translation>  軸</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="102"/>
        <source>H</source>
        <translation>横</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="108"/>
        <source>V</source>
        <translation>縦</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="123"/>
        <source>Record. COR</source>
        <translation>回転中心の記録</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="128"/>
        <source>Record</source>
        <translation>記録</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="145"/>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="154"/>
        <source>Slice : </source>
        <translation>スライス : </translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="159"/>
        <source>Current</source>
        <translation>現在</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="177"/>
        <source>Auto Exec</source>
        <translation>自動実行</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="182"/>
        <location filename="../recon/procctrl.cpp" line="87"/>
        <source>From</source>
        <translation>開始</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="187"/>
        <location filename="../forms/procctrl.ui" line="236"/>
        <location filename="../forms/procctrl.ui" line="287"/>
        <location filename="../forms/procctrl.ui" line="316"/>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="195"/>
        <location filename="../recon/procctrl.cpp" line="88"/>
        <source>To</source>
        <translation>終了</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="200"/>
        <source>2047</source>
        <translation>2047</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="208"/>
        <location filename="../recon/procctrl.cpp" line="89"/>
        <source>Step</source>
        <translation>間隔</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="213"/>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="231"/>
        <source>Angle Orig : </source>
        <translation>角度原点 : </translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="244"/>
        <location filename="../forms/procctrl.ui" line="277"/>
        <source>[deg]</source>
        <translation>[度]</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="259"/>
        <source>Data Set :  </source>
        <translation>データセット :  </translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="264"/>
        <location filename="../recon/procctrl.cpp" line="92"/>
        <source>Range</source>
        <translation>範囲</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="269"/>
        <location filename="../forms/procctrl.ui" line="329"/>
        <source>180</source>
        <translation>180</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="282"/>
        <source>/</source>
        <translation>/</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="294"/>
        <location filename="../recon/procctrl.cpp" line="93"/>
        <source>Imgs</source>
        <translation>枚</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="299"/>
        <source>Partial</source>
        <translation>部分</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="311"/>
        <source>Start [#]</source>
        <translation>開始 [#]</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="324"/>
        <source>Using Images[#]</source>
        <translation>使用枚数[#]</translation>
    </message>
    <message>
        <location filename="../recon/procctrl.cpp" line="24"/>
        <source>Ramp</source>
        <translation>ランプ</translation>
    </message>
    <message>
        <location filename="../recon/procctrl.cpp" line="28"/>
        <source>Cosine</source>
        <translation>コサイン</translation>
    </message>
    <message>
        <location filename="../recon/procctrl.cpp" line="34"/>
        <source>Unpadded ramp (earlier results)</source>
        <translation>パディングなしランプ (従来の結果)</translation>
    </message>
    <message>
        <location filename="../recon/procctrl.cpp" line="43"/>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <location filename="../recon/procctrl.cpp" line="45"/>
        <source>sorting</source>
        <translation>sorting</translation>
    </message>
    <message>
        <location filename="../recon/procctrl.cpp" line="47"/>
        <source>wavelet-fft</source>
        <translation>wavelet-fft</translation>
    </message>
    <message>
        <location filename="../recon/procctrl.cpp" line="46"/>
        <source>profile</source>
        <translation>profile</translation>
    </message>
    <message>
        <location filename="../recon/procctrl.cpp" line="54"/>
        <source>%1 at %2</source>
        <translation>%1 (スライス %2)</translation>
    </message>
    <message>
        <location filename="../recon/procctrl.cpp" line="85"/>
        <source>Current slice</source>
        <translation>現在のスライス</translation>
    </message>
    <message>
        <location filename="../recon/procctrl.cpp" line="91"/>
        <source>Angle Orig</source>
        <translation>角度原点</translation>
    </message>
    <message>
        <location filename="../recon/procctrl.cpp" line="95"/>
        <source>Start image</source>
        <translation>開始画像</translation>
    </message>
    <message>
        <location filename="../recon/procctrl.cpp" line="96"/>
        <source>Ring strength</source>
        <translation>リング除去の強さ</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="282"/>
        <source>Angle of the first image, in degrees</source>
        <translation>最初の画像の角度（度）</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="211"/>
        <source>Calculates the slices From to To by Step instead of one (with CT2)</source>
        <translation>1 枚ではなく From から To まで Step ごとのスライスを計算します（CT2）</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="173"/>
        <source>Forgets both recorded slices and CoRs</source>
        <translation>記録した 2 組のスライスと CoR を消します</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="94"/>
        <source>Centre of rotation on the detector, in pixels</source>
        <translation>検出器上の回転中心（ピクセル）</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="339"/>
        <source>Images in the data set</source>
        <translation>データセットの画像の数</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="318"/>
        <source>Angle all images of the data set cover, in degrees</source>
        <translation>データセットの全画像がカバーする角度（度）</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="374"/>
        <source>First image of the part, counted from 0</source>
        <translation>使う部分の最初の画像。0 から数えます</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="390"/>
        <source>Images of the part</source>
        <translation>使う部分の画像の数</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="48"/>
        <source>Window of the ramp filter: smoother windows give less noise and less detail</source>
        <translation>ランプフィルターの窓関数。滑らかな窓ほどノイズも細部も減ります</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="147"/>
        <source>Records the current slice and CoR (two pairs give the CoR of every slice)</source>
        <translation>現在のスライスと CoR を記録します（2 組で全スライスの CoR が決まります）</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="155"/>
        <source>First recorded slice and CoR</source>
        <translation>1 組目に記録したスライスと CoR</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="164"/>
        <source>Second recorded slice and CoR</source>
        <translation>2 組目に記録したスライスと CoR</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="59"/>
        <source>Method that removes ring artefacts from the sinogram</source>
        <translation>サイノグラムからリングアーチファクトを除く方法</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="115"/>
        <source>The rotation axis is horizontal on the detector: a slice is an image column</source>
        <translation>回転軸は検出器上で水平: スライスは画像の列です</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="124"/>
        <source>The rotation axis is vertical on the detector: a slice is an image row</source>
        <translation>回転軸は検出器上で垂直: スライスは画像の行です</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="224"/>
        <source>First slice of the range</source>
        <translation>範囲の最初のスライス</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="195"/>
        <source>Slice to calculate (an image column, a row for the axis V)</source>
        <translation>計算するスライス（画像の列、軸 V では行）</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="256"/>
        <source>Slices between two calculated slices of the range</source>
        <translation>範囲内で計算するスライスの間隔</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="240"/>
        <source>Last slice of the range</source>
        <translation>範囲の最後のスライス</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="28"/>
        <source>Engines that calculate in parallel (1 to the number of processor threads)</source>
        <translation>並列に計算するエンジンの数（1〜プロセッサーのスレッド数）</translation>
    </message>
    <message>
        <location filename="../forms/procctrl.ui" line="354"/>
        <source>Calculates from a part of the images only</source>
        <translation>画像の一部だけから計算します</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <location filename="../dataselect/ctfileset.cpp" line="84"/>
        <source>%1 : %2 (%3[%4], %5)</source>
        <extracomment>Entry of the data-set list: number, sample name, energy[unit], number of files</extracomment>
        <translation>%1 : %2 (%3[%4], %5 ファイル)</translation>
    </message>
    <message>
        <location filename="../dataselect/ctfileset.cpp" line="108"/>
        <source>%1 : %2</source>
        <extracomment>Entry of the data-set list: number, energy sub-directory</extracomment>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <location filename="../dataselect/selectdatadir.cpp" line="171"/>
        <source>%1 : %2 (%3eV), %4</source>
        <extracomment>Entry of the data-set list: number, image file, energy, I0 file</extracomment>
        <translation>%1 : %2 (%3eV), I0: %4</translation>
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
    <message>
        <location filename="../forms/seekctrl.ui" line="38"/>
        <source>Steps back</source>
        <translation>前へ戻ります</translation>
    </message>
    <message>
        <location filename="../forms/seekctrl.ui" line="67"/>
        <source>Steps forward</source>
        <translation>次へ進みます</translation>
    </message>
    <message>
        <location filename="../forms/seekctrl.ui" line="80"/>
        <source>Image shown, counted from 0</source>
        <translation>表示する画像。0 から数えます</translation>
    </message>
    <message>
        <location filename="../forms/seekctrl.ui" line="51"/>
        <source>Image shown</source>
        <translation>表示する画像</translation>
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
        <location filename="../dataselect/selectafile.cpp" line="66"/>
        <location filename="../dataselect/selectafile.cpp" line="75"/>
        <source>Any file (* *.*)</source>
        <translation>全てのファイル (* *.*)</translation>
    </message>
    <message>
        <location filename="../dataselect/selectafile.cpp" line="67"/>
        <source>Folder of the saved files, and the name they begin with</source>
        <translation>保存するファイルのフォルダと名前の先頭</translation>
    </message>
    <message>
        <location filename="../dataselect/selectafile.cpp" line="68"/>
        <source>Name begins with</source>
        <translation>名前の先頭</translation>
    </message>
    <message>
        <location filename="../dataselect/selectafile.cpp" line="69"/>
        <source>Choose</source>
        <translation>選択</translation>
    </message>
    <message numerus="yes">
        <location filename="../dataselect/selectafile.cpp" line="93"/>
        <source>%1 (%n files)</source>
        <translation>
            <numerusform>%1 (%n ファイル)</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../forms/selectafile.ui" line="40"/>
        <source>Tag added to the names of the saved files</source>
        <translation>保存するファイル名に加えるタグ</translation>
    </message>
    <message>
        <location filename="../forms/selectafile.ui" line="48"/>
        <source>Forgets the file or folder chosen</source>
        <translation>選んだファイルまたはフォルダーを消します</translation>
    </message>
    <message>
        <location filename="../forms/selectafile.ui" line="24"/>
        <source>File or folder chosen; green when it can be used, red when not</source>
        <translation>選んだファイルまたはフォルダー。使えるときは緑、使えないときは赤</translation>
    </message>
    <message>
        <location filename="../forms/selectafile.ui" line="32"/>
        <source>Name the saved files begin with</source>
        <translation>保存するファイル名の先頭の名前</translation>
    </message>
    <message>
        <location filename="../forms/selectafile.ui" line="15"/>
        <source>Chooses the file, or the folder the files are saved in</source>
        <translation>ファイル、または保存先のフォルダーを選びます</translation>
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
        <location filename="../forms/selectaimgfile.ui" line="19"/>
        <source>0.05</source>
        <translation>0.05</translation>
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
    <message numerus="yes">
        <location filename="../dataselect/selectaimgfile.cpp" line="79"/>
        <source>%1 (%n files)</source>
        <translation>
            <numerusform>%1 (%n ファイル)</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../forms/selectaimgfile.ui" line="20"/>
        <source>Exposure time of the image, in seconds</source>
        <translation>画像の露光時間（秒）</translation>
    </message>
    <message>
        <location filename="../forms/selectaimgfile.ui" line="35"/>
        <source>Shows the image in its tab</source>
        <translation>画像をタブに表示します</translation>
    </message>
</context>
<context>
    <name>SelectDataDir</name>
    <message>
        <location filename="../forms/selectdatadir.ui" line="6"/>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="21"/>
        <source>Eng. Dirs</source>
        <translation>エネルギー別</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="26"/>
        <source>KVE Std.</source>
        <translation>KVE 標準</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="32"/>
        <source>RX4</source>
        <translation>RX4</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="51"/>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="56"/>
        <source>Set</source>
        <translation>セット</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="61"/>
        <source>Pattern</source>
        <translation>パターン</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="68"/>
        <source>*.img</source>
        <translation>*.img</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="80"/>
        <source>Sel. Meta File</source>
        <translation>メタファイル選択</translation>
    </message>
    <message>
        <location filename="../dataselect/selectdatadir.cpp" line="16"/>
        <source>Sel. Data Dir.</source>
        <translation>データディレクトリ選択</translation>
    </message>
    <message>
        <location filename="../dataselect/selectdatadir.cpp" line="42"/>
        <source>Meta File (* *.*)</source>
        <translation>メタファイル (* *.*)</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="64"/>
        <source>Goes to the next data set of the list</source>
        <translation>一覧の次のデータセットへ進みます</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="86"/>
        <source>File names of the data, as a wildcard (as *.img)</source>
        <translation>データのファイル名のワイルドカード（*.img など）</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="110"/>
        <source>RX4 meta file chosen</source>
        <translation>選んだ RX4 メタファイル</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="102"/>
        <source>Chooses the RX4 meta file</source>
        <translation>RX4 メタファイルを選びます</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="72"/>
        <source>Loads the current data set</source>
        <translation>現在のデータセットを読み込みます</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="55"/>
        <source>Data sets found; the current one is loaded by Set</source>
        <translation>見つかったデータセット。Set で現在のものを読み込みます</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="22"/>
        <source>Data sets are the sub-folders of the data folder, one per energy</source>
        <translation>データセットはデータフォルダーのサブフォルダー（エネルギーごと）です</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="30"/>
        <source>Data sets are the files sharing the name before the last "-"</source>
        <translation>データセットは最後の「-」より前の名前が同じファイルです</translation>
    </message>
    <message>
        <location filename="../forms/selectdatadir.ui" line="39"/>
        <source>Data sets are the entries of an RX4 meta file</source>
        <translation>データセットは RX4 メタファイルの項目です</translation>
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
        <location filename="../forms/selectdatafiles.ui" line="43"/>
        <source>img</source>
        <translation>img</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="49"/>
        <source>0</source>
        <translation>0</translation>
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
        <location filename="../forms/selectdatafiles.ui" line="66"/>
        <source>1.0</source>
        <translation>1.0</translation>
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
        <location filename="../forms/selectdatafiles.ui" line="91"/>
        <source>180</source>
        <translation>180</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="39"/>
        <source>The files chosen are added to those loaded</source>
        <translation>選んだファイルを読込済みのファイルに加えます</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="72"/>
        <source>Forgets the files chosen</source>
        <translation>選んだファイルを消します</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="85"/>
        <source>Exposure time of the images, in seconds</source>
        <translation>画像の露光時間（秒）</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="56"/>
        <source>Extension of the data files (for information only)</source>
        <translation>データファイルの拡張子（表示のみ）</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="47"/>
        <source>Keeps slice, CoR, range and regions when new files are loaded</source>
        <translation>新しいファイルを読み込んでもスライス、CoR、範囲、領域を保ちます</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="30"/>
        <source>The files chosen replace those loaded</source>
        <translation>選んだファイルで読込済みのファイルを置き換えます</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="113"/>
        <source>How many times the first file is read</source>
        <translation>最初のファイルを読む回数</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="22"/>
        <source>Chooses the files to load</source>
        <translation>読み込むファイルを選びます</translation>
    </message>
    <message>
        <location filename="../forms/selectdatafiles.ui" line="134"/>
        <source>Files chosen; the current one is shown</source>
        <translation>選んだファイル。現在のものを表示します</translation>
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
    <message>
        <location filename="../forms/selectdir.ui" line="15"/>
        <source>Chooses the data folder</source>
        <translation>データフォルダーを選びます</translation>
    </message>
    <message>
        <location filename="../forms/selectdir.ui" line="23"/>
        <source>Data folder chosen</source>
        <translation>選んだデータフォルダー</translation>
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
        <location filename="../recon/sinogram.cpp" line="56"/>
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
    <message>
        <location filename="../forms/sinogram.ui" line="58"/>
        <source>Preview</source>
        <translation>プレビュー</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="58"/>
        <source>Reconstructs the slice at CoR - k s ... CoR + k s side by side</source>
        <translation>回転中心 - k s ～ 回転中心 + k s でスライスを再構成し、並べて表示</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="61"/>
        <source>k</source>
        <translation>k</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="67"/>
        <source>s [px]</source>
        <translation>s [px]</translation>
    </message>
    <message>
        <location filename="../recon/sinogram.cpp" line="57"/>
        <source>Preview k</source>
        <translation>プレビュー k</translation>
    </message>
    <message>
        <location filename="../recon/sinogram.cpp" line="58"/>
        <source>Preview s</source>
        <translation>プレビュー s</translation>
    </message>
    <message>
        <location filename="../recon/sinogram.cpp" line="59"/>
        <source>Guess parameter</source>
        <translation>推定パラメータ</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="41"/>
        <source>Stacks the straight and the mirrored rows alternately</source>
        <translation>正像の行と反転した行を交互に積みます</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="31"/>
        <source>Centre of rotation on the detector, in pixels</source>
        <translation>検出器上の回転中心（ピクセル）</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="64"/>
        <source>Guesses the CoR from the sinogram</source>
        <translation>サイノグラムから CoR を推定します</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="70"/>
        <source>Part of the detector length the guess compares (0.35 is a third)</source>
        <translation>推定が比べる検出器長の割合（0.35 で約 3 分の 1）</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="50"/>
        <source>Vertical scroll of the picture, in rows</source>
        <translation>画像の縦スクロール（行）</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="58"/>
        <source>A drag on the sinogram scrolls it up and down</source>
        <translation>サイノグラムのドラッグで上下にスクロールします</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="84"/>
        <source>k: trial slices on each side of the CoR</source>
        <translation>k: CoR の両側の試行スライスの数</translation>
    </message>
    <message>
        <location filename="../forms/sinogram.ui" line="93"/>
        <source>s: CoR step between the trial slices, in pixels</source>
        <translation>s: 試行スライス間の CoR の刻み（ピクセル）</translation>
    </message>
</context>
<context>
    <name>SlicesCtrl</name>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Load Slices</source>
        <translation>スライス読込</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Show</source>
        <translation>表示</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Show Volume</source>
        <translation>ボリューム表示</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Show C. Section</source>
        <translation>断面表示</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Show Frame</source>
        <translation>枠表示</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Color Scale: </source>
        <translation>カラースケール: </translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>min</source>
        <translation>最小</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>0.0</source>
        <translation>0.0</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>[</source>
        <translation>[</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source> :</source>
        <translation> :</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>100.0</source>
        <translation>100.0</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>%]</source>
        <translation>%]</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>max</source>
        <translation>最大</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Cross Section</source>
        <translation>断面</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Fix Dir.</source>
        <translation>方向固定</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Select</source>
        <translation>選択</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>V Color</source>
        <translation>ボリューム色</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>S Color</source>
        <translation>断面色</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>a</source>
        <translation>α</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Opacity of the object. &lt;/p&gt;&lt;p&gt;255 : no transpparency (anything behind is invisible )&lt;/p&gt;&lt;p&gt;0 : perfectry transparent ( the object itself is invisible )&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;物体の不透明度です。&lt;/p&gt;&lt;p&gt;255 : 不透明 (後ろにあるものは見えません)&lt;/p&gt;&lt;p&gt;0 : 完全に透明 (物体そのものが見えません)&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>255</source>
        <translation>255</translation>
    </message>
    <message>
        <location filename="../view3d/slicesctrl.cpp" line="52"/>
        <source>Min threshold</source>
        <translation>最小しきい値</translation>
    </message>
    <message>
        <location filename="../view3d/slicesctrl.cpp" line="53"/>
        <source>Max threshold</source>
        <translation>最大しきい値</translation>
    </message>
    <message>
        <location filename="../view3d/slicesctrl.cpp" line="54"/>
        <source>Min threshold [%]</source>
        <translation>最小しきい値 [%]</translation>
    </message>
    <message>
        <location filename="../view3d/slicesctrl.cpp" line="55"/>
        <source>Max threshold [%]</source>
        <translation>最大しきい値 [%]</translation>
    </message>
    <message>
        <location filename="../view3d/slicesctrl.cpp" line="102"/>
        <location filename="../view3d/slicesctrl.cpp" line="103"/>
        <source>Show Setup %1</source>
        <translation>セット %1 を表示</translation>
    </message>
    <message>
        <location filename="../view3d/slicesctrl.cpp" line="192"/>
        <source>Slice Files (*.dat *.tif *.tiff *.png)</source>
        <translation>スライスファイル (*.dat *.tif *.tiff *.png)</translation>
    </message>
    <message>
        <location filename="../view3d/slicesctrl.cpp" line="193"/>
        <source>TIFF Slices (*.tif *.tiff)</source>
        <translation>TIFF スライス (*.tif *.tiff)</translation>
    </message>
    <message>
        <location filename="../view3d/slicesctrl.cpp" line="194"/>
        <source>Data Files (*.dat *.png)</source>
        <translation>データファイル (*.dat *.png)</translation>
    </message>
    <message>
        <location filename="../view3d/slicesctrl.cpp" line="194"/>
        <source>Any Files (* *.*)</source>
        <translation>全てのファイル (* *.*)</translation>
    </message>
    <message>
        <location filename="../view3d/slicesctrl.cpp" line="195"/>
        <source>Select Data Files</source>
        <translation>データファイルを選択</translation>
    </message>
    <message>
        <location filename="../view3d/slicesctrl.cpp" line="209"/>
        <source>Select Volume Color</source>
        <translation>ボリュームの色を選択</translation>
    </message>
    <message>
        <location filename="../view3d/slicesctrl.cpp" line="221"/>
        <source>Select Section Color</source>
        <translation>断面の色を選択</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Position of the cross-section through the volume (-100 to 100)</source>
        <translation>立体を通る断面の位置（-100〜100）</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Keeps the direction of the cross-section when the view turns</source>
        <translation>表示を回しても断面の向きを保ちます</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Upper threshold in per cent of the value range</source>
        <translation>値の範囲に対する上のしきい値（％）</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Values above it are not drawn</source>
        <translation>これより大きい値は描きません</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Lower threshold in per cent of the value range</source>
        <translation>値の範囲に対する下のしきい値（％）</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Values below it are not drawn</source>
        <translation>これより小さい値は描きません</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Slice files loaded</source>
        <translation>読み込んだスライスファイル</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Greatest value of the slices loaded</source>
        <translation>読み込んだスライスの最大値</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Least value of the slices loaded</source>
        <translation>読み込んだスライスの最小値</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Chooses the colour of the cross-section</source>
        <translation>断面の色を選びます</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Chooses the colour of the volume</source>
        <translation>立体の色を選びます</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Chooses the slice files of this set (float TIFF or data files)</source>
        <translation>このセットのスライスファイル（浮動小数点 TIFF またはデータファイル）を選びます</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Hides the controls of this set of slices</source>
        <translation>このスライスセットの操作を隠します</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Shows the controls of this set of slices</source>
        <translation>このスライスセットの操作を表示します</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Draws the cross-section of this set</source>
        <translation>このセットの断面を描きます</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Draws the frame around this set</source>
        <translation>このセットの枠を描きます</translation>
    </message>
    <message>
        <location filename="../forms/slicesctrl.ui" line="2"/>
        <source>Draws the volume of this set</source>
        <translation>このセットの立体を描きます</translation>
    </message>
</context>
<context>
    <name>SpeklaLink</name>
    <message>
        <location filename="../link/speklalink.cpp" line="1"/>
        <source>2dSpekla: %1 not sent, %2</source>
        <translation>2dSpekla: %1 は送信されません。%2</translation>
    </message>
    <message>
        <location filename="../link/speklalink.cpp" line="1"/>
        <source>2dSpekla: %1 not sent, the last request is not answered yet (the link greets the viewer again)</source>
        <translation>2dSpekla: %1 は送信されません。前の要求への応答がまだありません (リンクはビューアに再び挨拶します)</translation>
    </message>
    <message>
        <location filename="../link/speklalink.cpp" line="1"/>
        <source>2dSpekla: %1 not sent, the viewer is not connected</source>
        <translation>2dSpekla: %1 は送信されません。ビューアに接続していません</translation>
    </message>
    <message>
        <location filename="../link/speklalink.cpp" line="1"/>
        <source>the path holds a line break</source>
        <translation>パスに改行が含まれています</translation>
    </message>
    <message>
        <location filename="../link/speklalink.cpp" line="1"/>
        <source>there are no data files of the slice</source>
        <translation>スライスのデータファイルがありません</translation>
    </message>
    <message>
        <location filename="../link/speklalink.cpp" line="1"/>
        <source>the slice text holds a line break</source>
        <translation>スライス番号に改行が含まれています</translation>
    </message>
</context>
<context>
    <name>XafsBatch</name>
    <message>
        <location filename="../automation/xafsbatch.cpp" line="46"/>
        <source>Data Loading</source>
        <translation>データ読込中</translation>
    </message>
    <message>
        <location filename="../automation/xafsbatch.cpp" line="54"/>
        <source>Calculating</source>
        <translation>計算中</translation>
    </message>
    <message>
        <location filename="../automation/xafsbatch.cpp" line="62"/>
        <source>Finished Calc.</source>
        <translation>計算終了</translation>
    </message>
    <message>
        <location filename="../automation/xafsbatch.cpp" line="75"/>
        <source>Finished</source>
        <translation>終了</translation>
    </message>
    <message>
        <location filename="../automation/xafsbatch.cpp" line="1"/>
        <source>Last set: the run ends after it</source>
        <translation>最後のセット: このセットの後で終了します</translation>
    </message>
    <message>
        <location filename="../automation/xafsbatch.cpp" line="1"/>
        <source>Not loaded</source>
        <translation>読込失敗</translation>
    </message>
    <message>
        <location filename="../automation/xafsbatch.cpp" line="1"/>
        <source>Stopped</source>
        <translation>停止</translation>
    </message>
</context>
</TS>
