#pragma once
// libcurl's entry points, reached through one table. On Linux the library (with its TLS, Kerberos and LDAP
// dependencies, about 6 MiB resident and a good part of the start-up time) is loaded on the first request, so a
// pet that never goes online never maps it; elsewhere the table points at the linked library.

#include <curl/curl.h>

namespace velquin::http
{

struct CurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

/// The library, loaded and globally initialised by the first call (several threads may call at once); nullptr
/// when it cannot be loaded or lacks an entry point.
const CurlLibrary* curl_library();

} // namespace velquin::http
