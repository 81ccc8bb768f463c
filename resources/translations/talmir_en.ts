<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>FormWindows</name>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>LineNote</name>
    <message>
        <source>Устройство не сообщает, с какой скоростью оно передаёт на самом деле.</source>
        <translation>The device does not tell the rate it really sends at.</translation>
    </message>
    <message>
        <source>Устройство не может дать эту скорость точнее чем на 5 %: порт её не примет.</source>
        <translation>The device cannot make this rate to within 5 %: the port will refuse it.</translation>
    </message>
    <message>
        <source>На линии: %1 бод, %2 Гц</source>
        <translation>On the line: %1 baud, %2 Hz</translation>
    </message>
    <message>
        <source>Точно как в показании: делитель задан прямо в UART.</source>
        <translation>Exactly as the read-out says: the divisor is set in the UART itself.</translation>
    </message>
    <message>
        <source>Отличие от показания: %1 %</source>
        <translation>Off the read-out by %1 %</translation>
    </message>
    <message>
        <source>Тактовая частота устройства не делится на эту скорость точнее; показание предполагает ровно 115200 / делитель.</source>
        <translation>The device&apos;s clock divides to this rate no closer; the read-out assumes exactly 115200 / divisor.</translation>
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
    <name>SeriesProgressBar</name>
    <message>
        <source>Серия остановлена: %1 из %2 кадров на линии</source>
        <translation>Series stopped: %1 of %2 frames on the line</translation>
    </message>
    <message>
        <source>Кадров на линии: %1 из %2
Осталось: %3</source>
        <translation>Frames on the line: %1 of %2
Time left: %3</translation>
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
