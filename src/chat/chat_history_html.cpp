// HTML exports. A small tokenizer turns the page into a tree of elements and text (what real pages need: raw
// text in style sheets and scripts, comments, quoted attributes, void and self-closed elements, cells and rows
// that are never closed). Pages that mark their messages up (a name, a time and a text in child elements named
// by their classes, or the rows of a table with a header row) give their pairs from that structure; any other
// page is read as text, every tag a line break.

#include "chat/chat_history_parse.hpp"
#include "chat/html_entities.hpp"
#include "common/text.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

namespace velquin
{

namespace
{

constexpr std::size_t MAX_NAME_CHARS = 40;
// Far deeper than any export; deeper elements are read as part of their ancestor, which keeps the walks shallow.
constexpr std::size_t MAX_DEPTH = 256;
constexpr int NONE = -1;

constexpr unsigned ROLE_NAME = 1u << 0;
constexpr unsigned ROLE_TIME = 1u << 1;
constexpr unsigned ROLE_TEXT = 1u << 2;
constexpr unsigned ROLE_TABLE = 1u << 3;

struct Node {
    bool element = false;
    std::string_view tag; // lower-case name of an element
    std::string_view text; // raw text of a text node, character references still in it
    unsigned role = 0; // ROLE_NAME, ROLE_TIME or ROLE_TEXT of an element, from its classes
    unsigned below = 0; // the roles of everything inside the element, ROLE_TABLE for a table
    int parent = NONE;
    int first_child = NONE;
    int last_child = NONE;
    int next_sibling = NONE;
};

bool is_ascii_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_html_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char ascii_lower_char(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower_char(x) == y; });
}

template <std::size_t N> bool one_of(std::string_view word, const std::array<std::string_view, N>& words)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

constexpr std::array<std::string_view, 15> VOID_TAGS = {"area",
    "base",
    "br",
    "col",
    "embed",
    "hr",
    "img",
    "input",
    "link",
    "meta",
    "param",
    "source",
    "track",
    "wbr",
    "keygen"};
// Tags that do not break a line of text: their text runs on with what stands around them.
constexpr std::array<std::string_view, 27> INLINE_TAGS = {"a",
    "abbr",
    "b",
    "bdi",
    "bdo",
    "cite",
    "code",
    "data",
    "em",
    "font",
    "i",
    "img",
    "kbd",
    "mark",
    "q",
    "s",
    "samp",
    "small",
    "span",
    "strong",
    "sub",
    "sup",
    "time",
    "u",
    "var",
    "wbr",
    "label"};

/// The role a class word gives: the word itself or its last part ("msg-content", "sender_name").
unsigned role_of_class_word(std::string_view word)
{
    static constexpr std::array<std::string_view, 7> NAMES = {
        "nickname", "nick", "name", "username", "sender", "from", "author"};
    static constexpr std::array<std::string_view, 4> TIMES = {"time", "date", "timestamp", "datetime"};
    static constexpr std::array<std::string_view, 4> TEXTS = {"content", "text", "message", "msg"};
    const auto role_of = [](std::string_view w) -> unsigned {
        if (one_of(w, NAMES)) {
            return ROLE_NAME;
        }
        if (one_of(w, TIMES)) {
            return ROLE_TIME;
        }
        return one_of(w, TEXTS) ? ROLE_TEXT : 0u;
    };
    if (const unsigned whole = role_of(word)) {
        return whole;
    }
    const std::size_t cut = word.find_last_of("-_");
    return cut == std::string_view::npos ? 0 : role_of(word.substr(cut + 1));
}

/// A name wins over a time and a time over a text when one element carries several.
unsigned role_of_classes(std::string_view classes)
{
    unsigned roles = 0;
    std::size_t i = 0;
    while (i < classes.size()) {
        while (i < classes.size() && is_html_space(classes[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < classes.size() && !is_html_space(classes[i])) {
            ++i;
        }
        if (i > start) {
            roles |= role_of_class_word(text::ascii_lower(classes.substr(start, i - start)));
        }
    }
    for (const unsigned role : {ROLE_NAME, ROLE_TIME, ROLE_TEXT}) {
        if (roles & role) {
            return role;
        }
    }
    return 0;
}

struct Page {
    std::vector<Node> nodes; // node 0 is the document
    std::set<std::string, std::less<>> tags; // lower-case tag names the nodes point into, each once
    std::string flat_text; // the page as text: every tag a line break, style sheets and scripts dropped
};

class Tokenizer
{
public:
    explicit Tokenizer(std::string_view html)
        : html_(html)
        , last_gt_(html.rfind('>'))
    {
        // About an element and a text per tag; growing the list step by step costs a large page dearly.
        page_.nodes.reserve(2 * static_cast<std::size_t>(std::count(html.begin(), html.end(), '<')) + 2);
        page_.nodes.emplace_back();
        page_.nodes[0].element = true;
        page_.flat_text.reserve(html.size());
    }

    Page run()
    {
        while (pos_ < html_.size()) {
            const std::size_t lt = html_.find('<', pos_);
            // Every tag ends with a ">": past the last one a "<" is text, as the whole rest is.
            if (lt == std::string_view::npos || last_gt_ == std::string_view::npos || lt > last_gt_) {
                break;
            }
            pos_ = markup_start_ = lt;
            if (!read_markup()) {
                pos_ = lt + 1; // a "<" that starts no tag is text
            }
        }
        add_text(html_.substr(text_start_));
        finish_roles();
        return std::move(page_);
    }

private:
    /// Reads the comment, declaration or tag at pos_ (a ">" follows somewhere); false when "<" starts none.
    bool read_markup()
    {
        const std::string_view rest = html_.substr(pos_);
        if (rest.starts_with("<!--")) {
            const std::size_t end = html_.find("-->", pos_ + 4);
            pos_ = end == std::string_view::npos ? html_.size() : end + 3;
            end_markup(true);
            return true;
        }
        if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?')) {
            if (!skip_past('>')) {
                return false;
            }
            end_markup(true);
            return true;
        }
        if (rest.size() >= 3 && rest[1] == '/' && is_ascii_alpha(rest[2])) {
            pos_ += 2;
            const std::string name = read_tag_name();
            if (!skip_past('>')) {
                return false;
            }
            end_markup(true);
            close_element(name);
            return true;
        }
        if (rest.size() >= 2 && is_ascii_alpha(rest[1])) {
            ++pos_;
            return read_start_tag();
        }
        return false;
    }

    /// The text before the markup just read goes to the element it stands in; the markup itself is a line break
    /// of the text, unless it was a style sheet or a script, which leave nothing.
    void end_markup(bool line_break)
    {
        add_text(html_.substr(text_start_, markup_start_ - text_start_));
        if (line_break) {
            page_.flat_text += '\n';
        }
        text_start_ = pos_;
    }

    bool skip_past(char c)
    {
        const std::size_t end = html_.find(c, pos_);
        if (end == std::string_view::npos) {
            return false;
        }
        pos_ = end + 1;
        return true;
    }

    std::string read_tag_name()
    {
        std::string name;
        while (pos_ < html_.size() && !is_html_space(html_[pos_]) && html_[pos_] != '/' && html_[pos_] != '>') {
            name += ascii_lower_char(html_[pos_++]);
        }
        return name;
    }

    bool read_start_tag()
    {
        std::string name = read_tag_name();
        std::string_view classes;
        bool self_closed = false;
        while (true) {
            while (pos_ < html_.size() && (is_html_space(html_[pos_]) || html_[pos_] == '/')) {
                self_closed = html_[pos_] == '/';
                ++pos_;
            }
            if (pos_ >= html_.size()) {
                return drop_to_end();
            }
            if (html_[pos_] == '>') {
                ++pos_;
                break;
            }
            self_closed = false;
            const std::size_t name_start = pos_;
            while (pos_ < html_.size() && !is_html_space(html_[pos_]) && html_[pos_] != '/' && html_[pos_] != '>'
                && (html_[pos_] != '=' || pos_ == name_start)) {
                ++pos_;
            }
            const std::string_view attribute = html_.substr(name_start, pos_ - name_start);
            while (pos_ < html_.size() && is_html_space(html_[pos_])) {
                ++pos_;
            }
            std::string_view value;
            if (pos_ < html_.size() && html_[pos_] == '=') {
                ++pos_;
                while (pos_ < html_.size() && is_html_space(html_[pos_])) {
                    ++pos_;
                }
                if (pos_ < html_.size() && (html_[pos_] == '"' || html_[pos_] == '\'')) {
                    const char quote = html_[pos_++];
                    const std::size_t end = html_.find(quote, pos_);
                    if (end == std::string_view::npos) {
                        return drop_to_end();
                    }
                    value = html_.substr(pos_, end - pos_);
                    pos_ = end + 1;
                } else {
                    const std::size_t start = pos_;
                    while (pos_ < html_.size() && !is_html_space(html_[pos_]) && html_[pos_] != '>') {
                        ++pos_;
                    }
                    value = html_.substr(start, pos_ - start);
                }
            }
            if (classes.empty() && iequals(attribute, "class")) {
                classes = value;
            }
        }
        if (name == "script" || name == "style") {
            skip_raw_text(name);
            end_markup(false);
            return true;
        }
        end_markup(true);
        open_element(name, classes, self_closed);
        return true;
    }

    /// A tag the document ends in (its quote never closes, or a quoted value runs past the last ">") takes
    /// the rest with it, as browsers do; reading on from the next "<" would make such pages quadratic.
    bool drop_to_end()
    {
        pos_ = html_.size();
        end_markup(true);
        return true;
    }

    /// Style sheets and scripts are not messages: their text is dropped up to the end tag, or to the end of an
    /// unclosed one, without a line break.
    void skip_raw_text(std::string_view name)
    {
        for (std::size_t at = pos_; (at = html_.find("</", at)) != std::string_view::npos; at += 2) {
            const std::size_t after = at + 2 + name.size();
            if (after <= html_.size() && iequals(html_.substr(at + 2, name.size()), name)
                && (after == html_.size() || is_html_space(html_[after]) || html_[after] == '/'
                    || html_[after] == '>')) {
                const std::size_t end = html_.find('>', after);
                pos_ = end == std::string_view::npos ? html_.size() : end + 1;
                return;
            }
        }
        pos_ = html_.size();
    }

    int add_node(Node node)
    {
        const int index = static_cast<int>(page_.nodes.size());
        node.parent = open_.empty() ? 0 : open_.back();
        Node& parent = page_.nodes[static_cast<std::size_t>(node.parent)];
        if (parent.last_child == NONE) {
            parent.first_child = index;
        } else {
            page_.nodes[static_cast<std::size_t>(parent.last_child)].next_sibling = index;
        }
        parent.last_child = index;
        page_.nodes.push_back(node);
        return index;
    }

    void add_text(std::string_view text)
    {
        if (text.empty()) {
            return;
        }
        page_.flat_text += text;
        Node node;
        node.text = text;
        add_node(node);
    }

    std::string_view tag_of(int index) const { return page_.nodes[static_cast<std::size_t>(index)].tag; }

    /// Closes the innermost open element named `name` unless `stop` (a boundary such as the enclosing table)
    /// comes first.
    void close_implied(std::initializer_list<std::string_view> names, std::initializer_list<std::string_view> stops)
    {
        for (std::size_t i = open_.size(); i-- > 0;) {
            const std::string_view tag = tag_of(open_[i]);
            if (std::find(stops.begin(), stops.end(), tag) != stops.end()) {
                return;
            }
            if (std::find(names.begin(), names.end(), tag) != names.end()) {
                open_.resize(i);
                return;
            }
        }
    }

    void open_element(const std::string& name, std::string_view classes, bool self_closed)
    {
        // Cells, rows, list items and paragraphs end where the next one begins, closed or not.
        if (name == "td" || name == "th") {
            close_implied({"td", "th"}, {"tr", "table"});
        } else if (name == "tr") {
            close_implied({"tr"}, {"table"});
        } else if (name == "li") {
            close_implied({"li"}, {"ul", "ol"});
        } else if (name == "p" && !open_.empty() && tag_of(open_.back()) == "p") {
            open_.pop_back();
        }
        Node node;
        node.element = true;
        node.tag = *page_.tags.insert(name).first;
        node.role = node.tag == "time" ? ROLE_TIME : role_of_classes(classes);
        const int index = add_node(node);
        if (!self_closed && !one_of(node.tag, VOID_TAGS) && open_.size() < MAX_DEPTH) {
            open_.push_back(index);
        }
    }

    void close_element(std::string_view name)
    {
        for (std::size_t i = open_.size(); i-- > 0;) {
            if (tag_of(open_[i]) == name) {
                open_.resize(i);
                return;
            }
        }
    }

    /// What lies inside each element: children come after their parent, so one backward pass suffices.
    void finish_roles()
    {
        for (std::size_t i = page_.nodes.size(); i-- > 1;) {
            const Node& node = page_.nodes[i];
            unsigned own = node.role | node.below;
            if (node.tag == "table") {
                own |= ROLE_TABLE;
            }
            page_.nodes[static_cast<std::size_t>(node.parent)].below |= own;
        }
    }

    std::string_view html_;
    std::size_t last_gt_;
    std::size_t pos_ = 0;
    std::size_t markup_start_ = 0;
    std::size_t text_start_ = 0;
    Page page_;
    std::vector<int> open_;
};

class StructuredReader
{
public:
    explicit StructuredReader(const Page& page)
        : nodes_(page.nodes)
    {
    }

    std::vector<ChatPair> read()
    {
        // Classes for names and texts alone are too common in pages that are no chat export; with a time
        // beside them somewhere they are one.
        const unsigned all = ROLE_NAME | ROLE_TIME | ROLE_TEXT;
        by_class_ = (node(0).below & all) == all;
        walk(0);
        return std::move(pairs_);
    }

private:
    const Node& node(int index) const { return nodes_[static_cast<std::size_t>(index)]; }

    static bool covers(unsigned roles) { return (roles & ROLE_NAME) && (roles & ROLE_TEXT); }

    void walk(int index)
    {
        const Node& here = node(index);
        if (here.tag == "table" && read_table(index)) {
            return;
        }
        bool child_covers = false;
        for (int child = here.first_child; child != NONE; child = node(child).next_sibling) {
            child_covers = child_covers || covers(node(child).role | node(child).below);
        }
        if (by_class_ && !child_covers && covers(here.role | here.below)) {
            read_message(index);
            return;
        }
        if ((by_class_ && child_covers) || (here.below & ROLE_TABLE)) {
            for (int child = here.first_child; child != NONE; child = node(child).next_sibling) {
                if (node(child).element) {
                    walk(child);
                }
            }
        }
    }

    /// The text of an element as one line: its text nodes in order, a blank at every tag that breaks a line,
    /// leaving out the elements whose role is in `skip`.
    void flatten(int index, unsigned skip, std::string& out) const
    {
        for (int child = node(index).first_child; child != NONE; child = node(child).next_sibling) {
            const Node& item = node(child);
            if (!item.element) {
                out += item.text;
            } else if (!(item.role & skip)) {
                const bool breaks = !one_of(item.tag, INLINE_TAGS);
                if (breaks) {
                    out += ' ';
                }
                flatten(child, skip, out);
                if (breaks) {
                    out += ' ';
                }
            }
        }
    }

    std::string message_text(int index, unsigned skip) const
    {
        std::string raw;
        flatten(index, skip, raw);
        return text::collapse_spaces(raw);
    }

    /// A speaker's name as an export shows it: references decoded, no angle brackets, no colon after it.
    std::string name_text(int index) const
    {
        std::string name = text::trim(text::nfkc(unescape_html(message_text(index, ROLE_TIME))));
        while (!name.empty() && name.back() == ':') {
            name = text::trim(std::string_view(name).substr(0, name.size() - 1));
        }
        std::string out;
        for (const char c : name) {
            if (c != '<' && c != '>') {
                out += c;
            }
        }
        out = text::trim(out);
        return text::char_count(out) <= MAX_NAME_CHARS ? out : std::string();
    }

    void add_pair(const std::string& speaker, const std::string& raw_message)
    {
        std::string message = _normalize_line(raw_message);
        if (!speaker.empty() && !message.empty()) {
            pairs_.emplace_back(speaker, std::move(message));
        }
    }

    /// One message element: a name starts a message, the texts after it up to the next name make it up.
    void read_message(int index)
    {
        const Node& here = node(index);
        if ((here.role & ROLE_TEXT) && !(here.below & ROLE_TEXT)) {
            // The element is the text itself, with the name (and the time) inside it.
            std::optional<std::string> speaker;
            first_name(index, speaker);
            std::string message = message_text(index, ROLE_NAME | ROLE_TIME);
            // What separated the name from the text stays behind: "小雨: 在吗".
            const std::size_t start = message.find_first_not_of(": ");
            add_pair(speaker.value_or(""), start == std::string::npos ? "" : message.substr(start));
            return;
        }
        std::string speaker;
        std::string message;
        bool open = false;
        collect(index, speaker, message, open);
        if (open) {
            add_pair(speaker, message);
        }
    }

    void first_name(int index, std::optional<std::string>& speaker) const
    {
        for (int child = node(index).first_child; child != NONE && !speaker; child = node(child).next_sibling) {
            const Node& item = node(child);
            if (item.role == ROLE_NAME) {
                speaker = name_text(child);
            } else if (item.element && (item.below & ROLE_NAME)) {
                first_name(child, speaker);
            }
        }
    }

    void collect(int index, std::string& speaker, std::string& message, bool& open)
    {
        for (int child = node(index).first_child; child != NONE; child = node(child).next_sibling) {
            const Node& item = node(child);
            if (!item.element) {
                continue;
            }
            if (item.role == ROLE_NAME) {
                // A text before the first name still belongs to it (some exports put the name below the text).
                if (open) {
                    add_pair(speaker, message);
                    message.clear();
                }
                speaker = name_text(child);
                open = true;
            } else if (item.role == ROLE_TEXT && !(item.below & (ROLE_NAME | ROLE_TIME))) {
                const std::string text = message_text(child, ROLE_TIME);
                if (!text.empty()) {
                    message += message.empty() ? text : " " + text;
                }
            } else if (item.role != ROLE_TIME && item.below) {
                collect(child, speaker, message, open);
            }
        }
    }

    /// The rows of `table` (not of tables inside it), in order.
    void rows_of(int index, std::vector<int>& rows) const
    {
        for (int child = node(index).first_child; child != NONE; child = node(child).next_sibling) {
            const Node& item = node(child);
            if (item.tag == "tr") {
                rows.push_back(child);
            } else if (item.element && item.tag != "table") {
                rows_of(child, rows);
            }
        }
    }

    std::vector<int> cells_of(int row) const
    {
        std::vector<int> cells;
        for (int child = node(row).first_child; child != NONE; child = node(child).next_sibling) {
            if (node(child).tag == "td" || node(child).tag == "th") {
                cells.push_back(child);
            }
        }
        return cells;
    }

    /// The column a header cell names, from its text.
    unsigned column_role(int cell) const
    {
        static constexpr std::array<std::string_view, 17> NAMES = {"发送者",
            "发送人",
            "发言人",
            "说话人",
            "昵称",
            "用户",
            "用户名",
            "名字",
            "姓名",
            "联系人",
            "sender",
            "from",
            "name",
            "nickname",
            "author",
            "user",
            "contact"};
        static constexpr std::array<std::string_view, 7> TIMES = {
            "时间", "日期", "发送时间", "time", "date", "timestamp", "date/time"};
        static constexpr std::array<std::string_view, 12> TEXTS = {"内容",
            "消息",
            "消息内容",
            "聊天内容",
            "正文",
            "文本",
            "text",
            "message",
            "content",
            "msg",
            "body",
            "messages"};
        std::string label = text::lower(text::trim(text::nfkc(unescape_html(message_text(cell, 0)))));
        while (!label.empty() && label.back() == ':') {
            label.pop_back();
        }
        if (one_of(std::string_view(label), NAMES)) {
            return ROLE_NAME;
        }
        if (one_of(std::string_view(label), TIMES)) {
            return ROLE_TIME;
        }
        return one_of(std::string_view(label), TEXTS) ? ROLE_TEXT : 0u;
    }

    /// A table with a header row naming a sender and a text column gives a pair per later row. False when the
    /// table has no such row (its cells may still carry classes).
    bool read_table(int table)
    {
        std::vector<int> rows;
        rows_of(table, rows);
        constexpr std::size_t NO_COLUMN = std::string::npos;
        std::size_t header = 0;
        std::size_t name_column = NO_COLUMN;
        std::size_t text_column = NO_COLUMN;
        for (; header < rows.size() && (name_column == NO_COLUMN || text_column == NO_COLUMN); ++header) {
            name_column = text_column = NO_COLUMN;
            const std::vector<int> cells = cells_of(rows[header]);
            for (std::size_t column = 0; column < cells.size(); ++column) {
                const unsigned role = column_role(cells[column]);
                if (role == ROLE_NAME && name_column == NO_COLUMN) {
                    name_column = column;
                } else if (role == ROLE_TEXT && text_column == NO_COLUMN) {
                    text_column = column;
                }
            }
        }
        if (name_column == NO_COLUMN || text_column == NO_COLUMN) {
            return false;
        }
        for (std::size_t row = header; row < rows.size(); ++row) {
            const std::vector<int> cells = cells_of(rows[row]);
            if (cells.size() > std::max(name_column, text_column)) {
                add_pair(name_text(cells[name_column]), message_text(cells[text_column], 0));
            }
        }
        return true;
    }

    const std::vector<Node>& nodes_;
    std::vector<ChatPair> pairs_;
    bool by_class_ = false;
};

} // namespace

std::vector<ChatPair> _parse_html(std::string_view text)
{
    Page page = Tokenizer(text).run();
    if (page.nodes[0].below & (ROLE_TIME | ROLE_TABLE)) {
        std::vector<ChatPair> pairs = StructuredReader(page).read();
        if (!pairs.empty()) {
            return pairs;
        }
    }
    return _parse_text(page.flat_text);
}

} // namespace velquin
