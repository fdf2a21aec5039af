/*
 * Supplies a fixed list of places with their coordinates, and a function for the distance between
 * two coordinates. The two are independent: a caller walks the list and passes each place's
 * latitude and longitude to the distance function itself.
 */
#pragma once

// Second-hand places the demo household visits: the seed uses them for finds,
// and the place suggestions search them by distance.

#include <QList>
#include <QString>

#include <cmath>

namespace plocktorn::devserver {

// The pointers refer to UTF-8 literals that live as long as the program, so copies are cheap and
// nothing is freed. Coordinates are in degrees.
struct Place {
    const char *placeId;
    const char *name;
    const char *address;
    double latitude;
    double longitude;
    const char *category; // "second_hand", "antique" or "flea_market"
    const char *primaryType;
    const char *hours; // opening hours, lines separated by '|'
};

inline const QList<Place> &places()
{
    // Built on the first call and shared by the files that include this header, so the reference
    // stays valid.
    static const QList<Place> list = {
        {"plk-erikshjalpen-hornstull", "Erikshjälpen Second Hand Hornstull", "Hornsgatan 148, 117 28 Stockholm",
         59.3163, 18.0322, "second_hand", "second_hand_store", "mån–fre 10–19|lör 10–17|sön 11–16"},
        {"plk-myrorna-sodermalm", "Myrorna Götgatan", "Götgatan 79, 116 62 Stockholm", 59.3094, 18.0766, "second_hand",
         "second_hand_store", "mån–fre 10–19|lör 10–17|sön 12–16"},
        {"plk-stadsmissionen-sveavagen", "Stockholms Stadsmission Sveavägen", "Sveavägen 109, 113 50 Stockholm",
         59.3451, 18.0503, "second_hand", "second_hand_store", "mån–fre 10–19|lör 10–17|sön 11–17"},
        {"plk-hornstulls-marknad", "Hornstulls marknad", "Hornstulls strand 4, 117 39 Stockholm", 59.3152, 18.0336,
         "flea_market", "market", "lör–sön 11–17 (april–september)"},
        {"plk-loppis-skarholmen", "Skärholmens loppis", "Bredholmsgatan 1, 127 48 Skärholmen", 59.2770, 17.9075,
         "flea_market", "market", "lör 9–15|sön 9–15"},
        {"plk-bukowskis-antik-sofo", "Antikhandeln Nytorget", "Skånegatan 84, 116 37 Stockholm", 59.3127, 18.0857,
         "antique", "antique_store", "tis–fre 12–18|lör 11–16"},
        {"plk-emmaus-uppsala", "Emmaus Björkå Uppsala", "Rapsgatan 5, 753 23 Uppsala", 59.8497, 17.6900, "second_hand",
         "second_hand_store", "mån–fre 11–18|lör 10–16"},
        {"plk-retro-gamla-stan", "Retro & Vintage Gamla stan", "Österlånggatan 21, 111 31 Stockholm", 59.3237, 18.0730,
         "antique", "antique_store", "mån–lör 11–18"},
    };
    return list;
}

// Haversine distance on a sphere, from degrees. One degree of latitude apart gives about 111195 m.
// Longitudes on either side of the 180 degree line need no adjusting, because the squared sine is
// the same for a difference of 359 degrees as for 1.
inline double distanceMetres(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double earth = 6371000.0;
    constexpr double rad = 3.14159265358979323846 / 180.0;
    const double dLat = (lat2 - lat1) * rad;
    const double dLon = (lon2 - lon1) * rad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * earth * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

} // namespace plocktorn::devserver
