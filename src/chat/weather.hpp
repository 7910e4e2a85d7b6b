#pragma once
// Weather answers from the Open-Meteo geocoding and forecast services, given in place of a chat-service reply
// whenever a message is recognised as a weather question. Stateless; blocking; runs on the chat worker thread.

#include "common/json_io.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velquin
{

inline constexpr std::string_view DEFAULT_GEOCODING_URL = "https://geocoding-api.open-meteo.com/v1/search";
inline constexpr std::string_view DEFAULT_FORECAST_URL = "https://api.open-meteo.com/v1/forecast";
inline constexpr std::string_view WEATHER_USER_AGENT = "VelquinDesktopPet/1.0";

/// Full URLs of the two services (tests point them at a loopback server).
struct WeatherEndpoints {
    std::string geocoding_url{DEFAULT_GEOCODING_URL};
    std::string forecast_url{DEFAULT_FORECAST_URL};
};

struct WeatherReply {
    bool handled = false; ///< false: not a weather question, the chat service takes it
    std::optional<std::string> reply;

    bool operator==(const WeatherReply&) const = default;
};

/// Answers a weather question: a forecast sentence, a question back when no place is named, or a short notice
/// when the place is unknown or the data is missing. Any failure of the requests prints
/// "[天气] 查询失败: {kind}" and answers with the failure notice, still handled. Never throws.
WeatherReply _desktop_weather_reply(
    std::string_view message, std::optional<double> timeout_seconds, const WeatherEndpoints& endpoints = {});

/// Time-out of each request: the given one (5.0 when absent, 0 or not a number) clamped to [2.0, 6.0].
double _weather_request_timeout(std::optional<double> timeout_seconds);

/// Label of a WMO weather code (a real number is truncated first); "天气状况不明" for unknown codes and non-numbers.
std::string _weather_code_label(const json_io::Json& value);
/// A temperature rounded half to even and written as an integer, or "--" when missing or not a number.
std::string _weather_temperature(const json_io::Json& value);
/// A rain probability rounded half to even and clamped to [0, 100], or absent when missing or not a number.
std::optional<int> _weather_probability(const json_io::Json& value);

} // namespace velquin
