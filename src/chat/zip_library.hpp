#pragma once
// libzip's entry points, reached through one table. On Linux the library (with the compression and crypto
// libraries it pulls in) is loaded when a chat-log archive is first unpacked, not at every start; elsewhere the
// table points at the linked library.

#include <zip.h>

namespace velquin
{

struct ZipLibrary {
    decltype(&zip_open) open;
    decltype(&zip_discard) discard;
    decltype(&zip_get_num_entries) get_num_entries;
    decltype(&zip_get_name) get_name;
    decltype(&zip_file_get_external_attributes) file_get_external_attributes;
    decltype(&zip_fopen_index) fopen_index;
    decltype(&zip_fread) fread;
    decltype(&zip_fclose) fclose;
    decltype(&zip_strerror) strerror;
    decltype(&zip_file_strerror) file_strerror;
    decltype(&zip_error_init_with_code) error_init_with_code;
    decltype(&zip_error_strerror) error_strerror;
    decltype(&zip_error_fini) error_fini;
};

/// The library, loaded by the first call (thread-safe); nullptr when it cannot be loaded or lacks an entry point.
const ZipLibrary* zip_library();

} // namespace velquin
