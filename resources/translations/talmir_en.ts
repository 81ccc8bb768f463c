<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>FormWindows</name>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source> Гц / </source>
        <translation> Hz / </translation>
    </message>
    <message>
        <source> мс</source>
        <translation> ms</translation>
    </message>
</context>
<context>
    <name>MainForm</name>
    <message>
        <source>Однократно</source>
        <translation>Single</translation>
    </message>
    <message>
        <source>Непрерывно</source>
        <translation>Continuous</translation>
    </message>
    <message>
        <source>Серия</source>
        <translation>Series</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Паттерн :</source>
        <translation>Pattern:</translation>
    </message>
    <message>
        <source>Делитель :</source>
        <translation>Divisor:</translation>
    </message>
    <message>
        <source>Порт :</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Паттернов в серии :</source>
        <translation>Frames per series:</translation>
    </message>
    <message>
        <source>DTR :</source>
        <translation>DTR:</translation>
    </message>
    <message>
        <source>RTS :</source>
        <translation>RTS:</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Недоступны:</source>
        <translation>Not available:</translation>
    </message>
</context>
</TS>
