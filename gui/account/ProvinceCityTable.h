#pragma once

#include <QString>
#include <QStringList>

// The provinces and cities offered for a new member's address, in list order. The registration
// form sends the chosen names as text, so every name stays exactly as the service knows it, odd
// spellings and names repeated under two provinces included. Static data, no widgets.
class ProvinceCityTable {
public:
    static constexpr int ProvinceCount = 34;
    // "上海", whose only city is "上海".
    static constexpr int DefaultProvinceIndex = 8;

    // The province names in list order.
    static QStringList provinceNames();
    // The cities of the province at `index`, in list order; empty for an index outside 0-33.
    static QStringList citiesOf(int index);
    // The number of city entries of all provinces together.
    static int cityCount();
};
