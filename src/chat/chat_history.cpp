/*
 * Turns an exported chat log, a folder of logs or a zip of them into speaker and text pairs, from
 * which the partner's lines are drawn as style samples. A load clears the earlier result, reads
 * each log through one shared reader and hands the joined pairs to a closing step. That step
 * settles the two names and stores the partner's messages as indices into the message list, so the
 * list must not change until the next load. A stop request travels as a private exception past the
 * per-file handlers and leaves the load as a runtime error, with the history emptied.
 */
#include "chat/chat_history.hpp"

#include "chat/chat_history_archive.hpp"
#include "chat/chat_history_text.hpp"
#include "common/text.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <stdexcept>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace fs = std::filesystem;

namespace velquin
{

namespace
{

// Both limits are inclusive: a trimmed line of 2 or 80 characters can be a sample, one of 1 or 81
// cannot.
constexpr std::size_t MIN_SAMPLE_CHARS = 2;
constexpr std::size_t MAX_SAMPLE_CHARS = 80;
// Far above any real export; an archive that unpacks to more is refused before it fills the disk.
constexpr std::uint64_t MAX_ARCHIVE_BYTES = 512ull * 1024 * 1024;

std::string extension_of(const fs::path& path)
{
    return text::ascii_lower(path.extension().string());
}

// The extension is already lower-cased, so "LOG.TXT" passes. A zip is not accepted here, so one
// lying inside a folder is passed over.
bool accepted_extension(const fs::path& path)
{
    const std::string ext = extension_of(path);
    return ext == ".txt" || ext == ".htm" || ext == ".html" || ext == ".json";
}

constexpr const char* STOPPED_MESSAGE = "聊天记录导入已停止";

/// Loading was asked to stop; passes every per-file catch.
struct ImportStopped {
};

/// The cleaned pairs of one file, the pairs found before cleaning and the file's lines. A plain-text log is read
/// line by line and a JSON document as its parser's events stream by, holding only the messages kept (and the
/// object being read); an HTML page is read whole (its markup is parsed as one).
struct FilePairs {
    std::vector<ChatPair> kept;
    std::size_t found = 0;
    std::size_t lines = 0;
};

// `name` supplies only the extension, so the same code serves a file on disk and an entry of an
// archive. Whatever is not JSON or HTML is read as plain text.
FilePairs read_log(const fs::path& name, const ChatLogPieces& pieces, const std::stop_token& stop)
{
    FilePairs result;
    const std::string ext = extension_of(name);
    if (ext == ".json") {
        const ChatLogPass text = decoded_chat_log_text(pieces);
        // The splitter serves only to count lines here, hence the callback that ignores them.
        ChatLogLineSplitter lines(0, [](std::string_view) {});
        // Sits between the decoder and the parser: each piece the parser pulls is also fed to the
        // line counter, and a stop request is noticed at the next pull.
        const ChatLogPass counted = [&]() {
            if (stop.stop_requested()) {
                throw ImportStopped();
            }
            const std::string_view piece = text();
            lines.feed(piece);
            return piece;
        };
        result.kept = parse_json_pass(counted, true, result.found);
        // The parser stops at the first fault; the lines are those of the whole file all the same.
        while (!counted().empty()) { }
        // The count is read only after the loop above has drawn the remaining pieces through the
        // counter.
        lines.finish();
        result.lines = lines.lines();
        return result;
    }
    if (ext == ".htm" || ext == ".html") {
        const std::string text = read_chat_log_text(pieces);
        // Parsing and cleaning are separate calls here, so the number found is taken between them,
        // before cleaning drops anything.
        const std::vector<ChatPair> found = _parse_html(text);
        result.found = found.size();
        result.kept = _cleanup_parsed_lines(found);
        result.lines = count_chat_log_lines(text);
        return result;
    }
    ChatTextParser parser(true);
    result.lines = read_chat_log_lines(pieces, MAX_CHAT_LINE_BYTES + 1, [&](std::string_view line) {
        if (stop.stop_requested()) {
            throw ImportStopped();
        }
        parser.add_line(line);
    });
    result.kept = parser.finish();
    result.found = parser.parsed();
    return result;
}

FilePairs read_log_file(const std::string& path, const std::stop_token& stop)
{
    return read_log(path, chat_log_file_pieces(path), stop);
}

/// Hands the memory a big log needed while it was read back to the system (the kept messages are a fraction).
void give_back_freed_memory()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

/// The most frequent of `speakers` other than `skip`; ties go to the one that occurs first, or with
/// `smallest_on_tie` to the smallest name. Empty when there is none.
std::string most_frequent(const std::vector<std::string_view>& speakers, const std::string* skip, bool smallest_on_tie)
{
    // The keys are views into the caller's strings, which must outlive this call; the winner is
    // copied on return.
    std::map<std::string_view, long long> counts;
    for (const auto& speaker : speakers) {
        if (!skip || speaker != *skip) {
            ++counts[speaker];
        }
    }
    std::string_view best;
    long long best_count = 0;
    // Walks the speakers in log order, not the map's sorted order, so that the first to occur wins
    // a tie. For B, A, A, B the result is B, or A with `smallest_on_tie`.
    for (const auto& speaker : speakers) {
        const auto found = counts.find(speaker);
        // The skipped name was never counted, so its entries end here.
        if (found == counts.end()) {
            continue;
        }
        const long long count = found->second;
        if (count > best_count || (smallest_on_tie && count == best_count && speaker < best)) {
            best = speaker;
            best_count = count;
        }
    }
    return std::string(best);
}

} // namespace

// Subfolders are searched too. The order of the result matters to the caller: logs are joined in
// it, which decides who occurs first in a tie and which samples count as the latest.
std::vector<std::string> chat_log_files_in(const std::string& folder)
{
    std::vector<fs::path> found;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator();
         ++it) {
        // With an error code, an entry whose type cannot be read is left out instead of ending the
        // walk with an exception.
        std::error_code error;
        if (it->is_regular_file(error) && accepted_extension(it->path())) {
            found.push_back(it->path());
        }
    }
    // Path order compares folder by folder, so "a/x.txt" comes before "a-b/x.txt".
    std::sort(found.begin(), found.end());
    std::vector<std::string> files;
    files.reserve(found.size());
    for (const auto& path : found) {
        files.push_back(path.string());
    }
    return files;
}

ChatHistory::ChatHistory(const std::optional<std::string>& source_path,
    const std::string& self_name,
    const std::string& partner_name,
    std::stop_token stop)
    : stop_(std::move(stop))
    , self_name_(text::trim(self_name))
    , partner_name_(text::trim(partner_name))
{
    // An exception from the load leaves the constructor, so no object exists then. A source
    // without usable messages does not throw; it gives a history that is not ready.
    if (source_path) {
        load(*source_path);
    }
}

// The two names are not touched, whether given or inferred, so another load on the same object
// starts from them.
void ChatHistory::reset()
{
    messages_.clear();
    partner_indices_.clear();
    ready_ = false;
    total_lines_ = 0;
    parsed_lines_ = 0;
    failed_lines_ = 0;
    source_paths_.clear();
    source_count_ = 0;
}

bool ChatHistory::load(const std::string& source_path)
{
    bool ready = false;
    try {
        ready = load_source(source_path);
    } catch (const ImportStopped&) {
        // The paths and counts may already be filled in when the stop arrives, so they are cleared
        // here. Unwinding has by now destroyed the half-read pairs, and the trim that follows can
        // hand their memory back.
        reset();
        give_back_freed_memory();
        throw std::runtime_error(STOPPED_MESSAGE);
    }
    give_back_freed_memory();
    return ready;
}

// Meant for the gaps between logs; within a log, the reader checks the token itself for each JSON
// piece or plain-text line.
void ChatHistory::throw_if_stopped() const
{
    if (stop_.stop_requested()) {
        throw ImportStopped();
    }
}

bool ChatHistory::load_source(const std::string& source_path)
{
    reset();
    std::error_code error;
    const fs::path path(source_path);
    if (!fs::exists(path, error)) {
        throw std::runtime_error("聊天记录文件不存在: " + source_path);
    }
    if (fs::is_directory(path, error)) {
        return load_from_files(chat_log_files_in(source_path));
    }
    if (extension_of(path) == ".zip") {
        return load_from_archive(source_path);
    }
    // A file named directly is not filtered by extension, and an error while reading it reaches
    // the caller, unlike in a folder, where that file would be skipped.
    source_paths_ = {source_path};
    source_count_ = 1;
    FilePairs file = read_log_file(source_path, stop_);
    total_lines_ = static_cast<long long>(file.lines);
    return finish(std::move(file.kept), file.found);
}

bool ChatHistory::load_from_files(const std::vector<std::string>& files)
{
    // Set before the empty check and before reading, so the summary's file count includes files
    // that turn out to be broken.
    source_paths_ = files;
    source_count_ = static_cast<long long>(files.size());
    if (files.empty()) {
        return false;
    }
    std::vector<ChatPair> kept;
    std::size_t found = 0;
    for (const auto& path : files) {
        throw_if_stopped();
        // The tallies grow only once a file has been read completely, so a broken one adds no
        // lines or messages. `ImportStopped` has no base class and therefore passes the handler
        // below.
        try {
            FilePairs file = read_log_file(path, stop_);
            total_lines_ += static_cast<long long>(file.lines);
            found += file.found;
            // The first non-empty result is taken over whole, which spares moving its pairs one by
            // one.
            if (kept.empty()) {
                kept = std::move(file.kept);
            } else {
                kept.insert(
                    kept.end(), std::make_move_iterator(file.kept.begin()), std::make_move_iterator(file.kept.end()));
            }
        } catch (const std::exception&) {
            // One broken file costs only its own messages.
        }
    }
    return finish(std::move(kept), found);
}

bool ChatHistory::load_from_archive(const std::string& path)
{
    ChatLogArchive archive(path, MAX_ARCHIVE_BYTES, accepted_extension);
    for (const auto& log : archive.logs()) {
        // An entry "a/x.txt" in "logs.zip" is listed as "logs.zip/a/x.txt": a label for the
        // source, not a path that can be opened.
        source_paths_.push_back((fs::path(path) / log.name).string());
    }
    source_count_ = static_cast<long long>(archive.logs().size());
    if (archive.logs().empty()) {
        return false;
    }
    std::vector<ChatPair> kept;
    std::size_t found = 0;
    for (const auto& log : archive.logs()) {
        throw_if_stopped();
        // The order of the handlers matters: the archive's own error has to be matched first, or
        // the general handler could swallow it.
        try {
            FilePairs file = read_log(log.name, archive.pieces(log), stop_);
            total_lines_ += static_cast<long long>(file.lines);
            found += file.found;
            kept.insert(
                kept.end(), std::make_move_iterator(file.kept.begin()), std::make_move_iterator(file.kept.end()));
        } catch (const ChatLogArchiveError&) {
            throw; // a damaged entry or an archive over the cap fails the whole archive
        } catch (const std::exception&) {
            // A log that cannot be parsed costs only its own messages.
        }
    }
    return finish(std::move(kept), found);
}

bool ChatHistory::finish(std::vector<ChatPair> kept, std::size_t found)
{
    parsed_lines_ = static_cast<long long>(found);
    // One line of JSON or HTML can hold many messages: 1 line with 50 messages gives 0 here, not
    // -49.
    failed_lines_ = std::max(0LL, total_lines_ - parsed_lines_);
    // The messages must be in their final place, shrinking included, before the views below are
    // taken, since moving the strings afterwards could leave the views dangling.
    messages_ = std::move(kept);
    messages_.shrink_to_fit();
    if (messages_.empty()) {
        ready_ = false;
        return false;
    }
    std::vector<std::string_view> speakers; // views into the messages: a log can hold millions
    speakers.reserve(messages_.size());
    for (const auto& message : messages_) {
        speakers.push_back(message.first);
    }
    // Both names must be settled before the loop below compares messages with them.
    infer_speaker_names(speakers);
    for (std::size_t i = 0; i < messages_.size(); ++i) {
        if (messages_[i].first == partner_name_) {
            partner_indices_.push_back(i);
        }
    }
    // A given partner name may match no speaker. With "Ann" given, self "Me" and a log between
    // "Me" and "Bob", Bob's messages are used, as would be those of any further speaker.
    if (partner_indices_.empty()) {
        for (std::size_t i = 0; i < messages_.size(); ++i) {
            if (messages_[i].first != self_name_) {
                partner_indices_.push_back(i);
            }
        }
    }
    partner_indices_.shrink_to_fit();
    // Ready means that messages were kept, not that the partner has any: a log holding only the
    // person's own lines is ready with an empty index list.
    ready_ = true;
    return true;
}

void ChatHistory::infer_speaker_names(const std::vector<std::string_view>& speakers)
{
    // A given name stands even if nobody in the log bears it. Otherwise the candidates are tried
    // in list order, not log order, so "我" wins over "Me" when both speak; with no candidate
    // present, the most frequent speaker is taken.
    if (self_name_.empty()) {
        for (const char* candidate : {"我", "俺", "本人", "Me", "me", "I", "i", "我的"}) {
            if (std::find(speakers.begin(), speakers.end(), candidate) != speakers.end()) {
                self_name_ = candidate;
                break;
            }
        }
        if (self_name_.empty()) {
            self_name_ = most_frequent(speakers, nullptr, false);
        }
    }
    // Equal names would make the person's own lines count as the partner's, so the partner is
    // inferred afresh.
    if (partner_name_ == self_name_) {
        partner_name_.clear();
    }
    if (partner_name_.empty()) {
        // With A speaking three times and B and C twice each, self A gives partner B, the smaller
        // name of the tie.
        partner_name_ = most_frequent(speakers, &self_name_, true);
        if (partner_name_.empty()) {
            partner_name_ = "?";
        }
    }
    if (partner_name_ == "??") {
        partner_name_ = "?";
    }
}

// Copies the texts in log order without the trimming and filtering that style samples get. Before
// a successful load the index list is empty, and so is the result.
std::vector<std::string> ChatHistory::partner_lines() const
{
    std::vector<std::string> lines;
    lines.reserve(partner_indices_.size());
    for (const std::size_t index : partner_indices_) {
        lines.push_back(messages_[index].second);
    }
    return lines;
}

std::string ChatHistory::summary() const
{
    const std::string files = std::to_string(source_count_);
    if (!ready_ && total_lines_ == 0) {
        return "未识别到任何有效行（已扫描 " + files + " 个文件）。";
    }
    // Lines were read but no message was kept. The recognised number can still be above zero,
    // because it was counted before cleaning.
    if (!ready_) {
        return "已读取 " + std::to_string(total_lines_) + " 行，识别为 " + std::to_string(parsed_lines_)
            + " 条聊天（扫描 " + files + " 个文件），未匹配 " + std::to_string(failed_lines_)
            + " 行。可能是导出格式不兼容。";
    }
    return "已读取 " + std::to_string(total_lines_) + " 行，识别到 " + std::to_string(messages_.size())
        + " 条对话（扫描 " + files + " 个文件），其中 " + std::to_string(partner_indices_.size())
        + " 条可用于对话回复。";
}

std::vector<std::string> ChatHistory::style_lines(int limit) const
{
    std::vector<std::string> lines;
    if (!ready_) {
        return lines;
    }
    for (const std::size_t index : partner_indices_) {
        std::string trimmed = text::trim(messages_[index].second);
        const std::size_t chars = text::char_count(trimmed);
        if (chars >= MIN_SAMPLE_CHARS && chars <= MAX_SAMPLE_CHARS && !_is_system_line(trimmed)) {
            lines.push_back(std::move(trimmed));
        }
    }
    // The limit applies after filtering and keeps the latest samples: 10 lines with limit 3 lose
    // the first 7. A limit of zero or below returns them all.
    if (limit > 0 && lines.size() > static_cast<std::size_t>(limit)) {
        lines.erase(lines.begin(), lines.end() - limit);
    }
    return lines;
}

} // namespace velquin
