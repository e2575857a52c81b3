<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Body</name>
    <message>
        <source>QO Rm2</source>
        <translation>QO Rm2</translation>
    </message>
    <message>
        <source>Raw Image</source>
        <translation>生画像</translation>
    </message>
    <message>
        <source>Sinogram</source>
        <translation>サイノグラム</translation>
    </message>
    <message>
        <source>Calc</source>
        <translation>計算</translation>
    </message>
    <message>
        <source>Save Setup</source>
        <translation>設定を保存</translation>
    </message>
    <message>
        <source>Load Setup</source>
        <translation>設定を読込</translation>
    </message>
</context>
</TS>
