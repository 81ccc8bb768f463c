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
    <name>FrequencyDialog</name>
    <message>
        <source>%1 бод (своя)</source>
        <translation>%1 baud (own)</translation>
    </message>
    <message>
        <source>делитель %1</source>
        <translation>divisor %1</translation>
    </message>
    <message>
        <source>ровная, %1 бит</source>
        <translation>clean, %1 bits</translation>
    </message>
    <message>
        <source>неровная</source>
        <translation>uneven</translation>
    </message>
    <message>
        <source>Частота</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>50</source>
        <translation>50</translation>
    </message>
    <message>
        <source>&amp;Частота, Гц:</source>
        <translation>&amp;Frequency, Hz:</translation>
    </message>
    <message>
        <source>&amp;Заполнение, %:</source>
        <translation>&amp;Duty, %:</translation>
    </message>
    <message>
        <source>Скорость</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>Шаблон</source>
        <translation>Pattern</translation>
    </message>
    <message>
        <source>Частота, Гц</source>
        <translation>Frequency, Hz</translation>
    </message>
    <message>
        <source>Ошибка, ppm</source>
        <translation>Error, ppm</translation>
    </message>
    <message>
        <source>Заполнение, %</source>
        <translation>Duty, %</translation>
    </message>
    <message>
        <source>Форма</source>
        <translation>Wave</translation>
    </message>
    <message>
        <source>Введите частоту в герцах; k — тысячи, M — миллионы.</source>
        <translation>Type a frequency in hertz; k for thousands, M for millions.</translation>
    </message>
    <message>
        <source>Заполнение — доля периода в процентах, больше 0 и меньше 100.</source>
        <translation>The duty is the share of each period the line is low, in percent: above 0 and below 100.</translation>
    </message>
    <message>
        <source>Точнее 1 % эту частоту не дать; ближайшая настройка:</source>
        <translation>Nothing makes this frequency within 1 %; the nearest setting:</translation>
    </message>
    <message>
        <source>Enter или двойной щелчок задают скорость и шаблон строки.</source>
        <translation>Enter or a double-click sets the row&apos;s rate and pattern.</translation>
    </message>
    <message>
        <source>Своя скорость микросхемы заменяет делитель, пока его не изменят.</source>
        <translation>A rate of the chip&apos;s own takes the divisor&apos;s place until the divisor is changed.</translation>
    </message>
    <message>
        <source>50; 38k; 38,5k; 1,5M</source>
        <translation>50, 38k, 38.5k, 1.5M</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>%1 (порт отказал)</source>
        <translation>%1 (the port refused it)</translation>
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
        <source>Микросхеме задано %1 бод (%2 Гц); как она их делает, не опубликовано: устройство не сообщает.</source>
        <translation>The chip is handed %1 baud (%2 Hz); how it makes them is not published: the device does not tell.</translation>
    </message>
    <message>
        <source>Если предделитель микросхемы не ограничен: %1 бод, %2 Гц</source>
        <translation>If the chip&apos;s prescaler is not limited: %1 baud, %2 Hz</translation>
    </message>
    <message>
        <source>Микросхема держит стоповый бит %1 битовых интервала: кадр длиннее десяти.</source>
        <translation>The chip holds the stop bit %1 bit-times: a frame lasts longer than ten.</translation>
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
    <message>
        <source>Своя скорость микросхемы: %1 бод; делитель не действует.</source>
        <translation>The chip&apos;s own rate: %1 baud; the divisor is not in force.</translation>
    </message>
    <message>
        <source>Устройство не даёт скорость %1 бод: порт её не примет.</source>
        <translation>The device does not make %1 baud: the port will refuse it.</translation>
    </message>
    <message>
        <source>Тактовая частота устройства не делится на эту скорость точнее; показание предполагает ровно %1 бод.</source>
        <translation>The device&apos;s clock divides to this rate no closer; the read-out assumes exactly %1 baud.</translation>
    </message>
    <message>
        <source>Делитель не действует: порт задан своей скоростью микросхемы, %1 бод. Любое изменение делителя возвращает его.</source>
        <translation>The divisor is not in force: the port is set to a rate of the chip&apos;s own, %1 baud. Any change of the divisor puts it back.</translation>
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
