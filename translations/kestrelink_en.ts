<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>SendFilesPage</name>
    <message numerus="yes">
        <location filename="../src/features/sending/ui/models/send_files_page.cpp" line="+66"/>
        <source>%1 of %n file(s)</source>
        <comment>files sent of the batch</comment>
        <translation>
            <numerusform>%1 of %n file</numerusform>
            <numerusform>%1 of %n files</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>kestrelink::ScreenRules</name>
    <message numerus="yes">
        <location filename="../src/core/controls/screen_rules.cpp" line="+52"/>
        <source>%n file(s) in progress</source>
        <translation>
            <numerusform>%n files in progress</numerusform>
            <numerusform>%n files in progress</numerusform>
        </translation>
    </message>
</context>
</TS>
