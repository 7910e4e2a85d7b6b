#pragma once
// Recognising weather questions and finding the place they ask about. A message that only tells of rain that
// happened (caught in the rain on the way home) is kept apart from a question. Pure functions, safe from any thread.

#include <string>
#include <string_view>

namespace velquin
{

/// Whether the message asks about the weather: a topic word plus an explicit question, a bare query shape such as
/// a city name followed by 天气, or a short rain question about a coming day that is not an experience.
bool _is_weather_query(std::string_view message);

/// The place the message names, after removing weather words, day words, question words and English noise words
/// (as plain substrings); empty when nothing usable is left (a vague "here", the speaker, an experience, or more
/// than 32 characters).
std::string _weather_location_from_message(std::string_view message);

} // namespace velquin
