#pragma once
// An exported chat log (text, HTML or JSON, a folder of them, or a ZIP archive of them) read with forgiving
// heuristics: which speaker is the user, which is the partner, and the partner's lines as tone samples for the
// AI client. The log is only read; nothing of it is written anywhere.

#include "chat/chat_history_parse.hpp"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace velquin
{

class ChatHistory
{
public:
    /// Stores the trimmed names and loads `source_path` when one is given (its error passes to the caller). A stop
    /// requested through `stop` ends loading early with std::runtime_error (a pet that quits while a big log loads).
    explicit ChatHistory(const std::optional<std::string>& source_path = std::nullopt,
        const std::string& self_name = "",
        const std::string& partner_name = "",
        std::stop_token stop = {});

    /// Reads a file, a folder (recursively, .txt/.htm/.html/.json in path order) or a .zip archive and replaces
    /// the messages and counts. True when at least one message was found. Throws std::runtime_error with
    /// "聊天记录文件不存在: {path}" for a missing path, and with a readable message when a file or archive
    /// cannot be read.
    bool load(const std::string& source_path);

    bool enabled() const { return ready_; }
    /// One line describing what was read and found.
    std::string summary() const;
    /// The partner's last `limit` lines of 2 to 80 characters (all of them for 0). Reads only; safe to call from
    /// any thread once loading is over.
    std::vector<std::string> style_lines(int limit = 18) const;

    const std::string& self_name() const { return self_name_; }
    const std::string& partner_name() const { return partner_name_; }
    const std::vector<ChatPair>& messages() const { return messages_; }
    /// The partner's messages in log order (a copy: they are kept once, in `messages`).
    std::vector<std::string> partner_lines() const;
    std::size_t partner_line_count() const { return partner_indices_.size(); }
    long long total_lines() const { return total_lines_; }
    long long parsed_lines() const { return parsed_lines_; }
    long long failed_lines() const { return failed_lines_; }
    const std::vector<std::string>& source_paths() const { return source_paths_; }
    long long source_count() const { return source_count_; }

private:
    bool load_source(const std::string& source_path);
    bool load_from_files(const std::vector<std::string>& files);
    bool load_from_archive(const std::string& path);
    /// `kept`: the cleaned messages; `found`: the pairs found before cleaning.
    bool finish(std::vector<ChatPair> kept, std::size_t found);
    void infer_speaker_names(const std::vector<std::string_view>& speakers);
    void reset();

    void throw_if_stopped() const;

    std::stop_token stop_;
    std::string self_name_;
    std::string partner_name_;
    std::vector<ChatPair> messages_;
    std::vector<std::size_t> partner_indices_; // into messages_
    bool ready_ = false;
    long long total_lines_ = 0;
    long long parsed_lines_ = 0;
    long long failed_lines_ = 0;
    std::vector<std::string> source_paths_;
    long long source_count_ = 0;
};

/// The accepted log files below `folder`, recursively, sorted by path.
std::vector<std::string> chat_log_files_in(const std::string& folder);

} // namespace velquin
