/*
 * Builds the panel's window and connects its controls to the ControlPanel operations behind them.
 * The constructor prepares the services, the root widget and the dialog callables, then has
 * _build_ui assemble the page, and only then fills in the status and starts the periodic refresh.
 * The card builders store the controls they create in fields_, which the rest of the class reads
 * and writes, so nothing may use a field before its card is built. Results come back through
 * set_test_var, which updates both the pinned line and the history card.
 */
#include "panel/widgets/control_panel.hpp"

#include "panel/ai_presets.hpp"
#include "panel/panel_labels.hpp"
#include "panel/widgets/fitted_label.hpp"
#include "panel/widgets/panel_fonts.hpp"
#include "panel/widgets/panel_style.hpp"
#include "panel/widgets/reminders_card.hpp"
#include "panel/widgets/text_spin_box.hpp"
#include "panel/widgets/voice_controls.hpp"
#include "panel/widgets/wheel_scroller.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <vector>

namespace velquin::panel
{

namespace
{

// fromStdString reads the bytes as UTF-8, so text in another encoding would come out garbled.
QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Lists the table's labels in table order. The width follows `width_chars` and not the longest
// entry, so a long label cannot widen the card. StrongFocus accepts Tab and clicks but not the
// wheel, which keeps a scroll across the page from moving the keyboard focus into the menu.
QComboBox* make_option_menu(const LabelTable& table, int width_chars, QWidget* parent)
{
    auto* menu = new QComboBox(parent);
    for (const auto& word : labels(table)) {
        menu->addItem(qs(word));
    }
    menu->setFont(panel_font(10));
    menu->setMinimumContentsLength(width_chars);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    menu->setFocusPolicy(Qt::StrongFocus);
    return menu;
}

// Sizes the box from the width of a "0" in its own font, so the font has to be set before
// measuring. With digits 8 pixels wide and `width_chars` 7 the box is 7 * 8 + 34 = 90 pixels wide.
TextSpinBox* make_spin_box(int minimum, int maximum, int step, int width_chars, QWidget* parent)
{
    auto* box = new TextSpinBox(minimum, maximum, step, parent);
    box->setFont(panel_font(11));
    box->setFocusPolicy(Qt::StrongFocus);
    const int digit = box->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    box->setFixedWidth(digit * width_chars + 34);
    return box;
}

// The colours are set outright so that the text stays dark on white whatever palette the desktop
// theme supplies.
QCheckBox* make_check_box(const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setFont(panel_font(10));
    box->setStyleSheet("QCheckBox { color: #333333; background: #ffffff; }");
    return box;
}

/// A row inside a card: 12 pixels of side padding, `bottom` pixels below.
QHBoxLayout* add_row(QVBoxLayout* card_layout, int bottom)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(12, 0, 12, bottom);
    row->setSpacing(3);
    card_layout->addLayout(row);
    return row;
}

/// Grid cells: labels to the left, editing controls with 8 pixels on their left, 4 pixels above and below.
void place(QGridLayout* grid, QWidget* widget, int row, int column, int span = 1, int left = 0)
{
    // Scoped to the holder itself: an unscoped rule would reach the drop-down lists inside and blank their entries.
    auto* holder = new QWidget();
    holder->setObjectName("cell");
    holder->setStyleSheet("QWidget#cell { background: #ffffff; }");
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(left, 4, 0, 4);
    // Adding the widget to this layout moves it from its earlier parent to the holder, which
    // deletes it from then on.
    layout->addWidget(widget);
    // The stretch takes the spare width of the cell, so the control keeps its own size at the left
    // edge instead of being centred or pulled wide.
    layout->addStretch(1);
    grid->addWidget(holder, row, column, 1, span);
}

/// A titled card whose first part is a grid of labelled controls (12 pixels of side padding, 12 below).
struct FormCard {
    QFrame* card;
    QLabel* title;
    QVBoxLayout* layout;
    QWidget* grid_holder;
    QGridLayout* grid;
};

// Prepares the card but leaves grid_holder out of `layout`. The caller adds it after filling the
// grid and before calling add_row, because rows appear in the order they are added and would
// otherwise stand above the grid.
FormCard make_form_card(const char* title)
{
    QFrame* card = make_card(nullptr);
    // Relies on make_card installing a QVBoxLayout. The cast is unchecked, so a different layout
    // type there would make every use of this pointer undefined; the info and status cards depend
    // on the same thing.
    auto* layout = static_cast<QVBoxLayout*>(card->layout());
    QLabel* title_label = make_card_title(QString::fromUtf8(title), card);
    layout->addWidget(title_label);
    auto* grid_holder = new QWidget(card);
    grid_holder->setObjectName("formGrid");
    grid_holder->setStyleSheet("QWidget#formGrid { background: #ffffff; }");
    auto* grid = new QGridLayout(grid_holder);
    grid->setContentsMargins(12, 0, 12, 12);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    return {card, title_label, layout, grid_holder, grid};
}

} // namespace

// Supplies the system's own clock, process hooks and detached worker. ControlPanel takes these
// from outside instead of creating them, so a caller can construct it with others.
PanelServices system_panel_services(Platform platform)
{
    PanelServices services;
    services.platform = std::move(platform);
    services.clock = std::make_shared<SystemClock>();
    services.process = system_process_hooks();
    services.run_worker = [](std::function<void()> work) { run_detached(std::move(work)); };
    return services;
}

// Everything after services_ is built from the member, because the parameter has already been
// moved from. Members are initialised in the order of their declaration, so services_ has to be
// declared first and paths_ ahead of the members that take it. The clock is dereferenced here and
// must not be null.
ControlPanel::ControlPanel(PanelServices services)
    : services_(std::move(services))
    , paths_(services_.platform)
    , config_(paths_)
    , process_(paths_, *services_.clock, services_.process)
    , autostart_(paths_)
    , outbox_(paths_, *services_.clock)
{
    paths_.create_folders();
    root_ = new QWidget();
    // Closing the window only hides it. The widgets stay valid until the destructor deletes root_,
    // so the code that still holds pointers in fields_ can go on using them.
    root_->setAttribute(Qt::WA_DeleteOnClose, false);
    root_->setWindowTitle(qs(std::string(APP_NAME) + "控制面板"));
    // Small enough for a 1366 x 768 screen and for 1920 x 1080 at 150 % (720 logical pixels with a title bar);
    // the scrolling area takes the rest. The first size fits the screen it opens on.
    root_->setMinimumSize(500, 360);
    QSize first(560, 840); // the page as tall as before, plus the pinned line
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Leaves 40 pixels free across and 60 down, then applies the minimum last so that it wins
        // on a very small screen. An available area of 1366 x 728 gives 560 x 668; one of 480 x
        // 400 gives 440 x 340 at first and then 500 x 360.
        first = first.boundedTo(QSize(available.width() - 40, available.height() - 60)).expandedTo(QSize(500, 360));
    }
    root_->resize(first);
    root_->setObjectName("panelRoot");
    // The selector names the root's object name, so the background does not spread to the child
    // widgets.
    root_->setStyleSheet(QString("QWidget#panelRoot { background: %1; }").arg(PAGE_BACKGROUND));
    poster_ = std::make_unique<EventLoopPoster>(this);

    // The dialogs are callables held by the panel, so the way a question is put can be exchanged
    // without touching the operation that needs the answer. The boxes made here take root_ as
    // parent and so belong to this window.
    ask_yes_no = [this](const QString& title, const QString& question) { return confirm_box(root_, title, question); };
    // Returns the index in `buttons` of the one pressed, or -1 when the list was empty or the box
    // closed without one of them.
    ask_choice = [this](const QString& title, const QString& text, const QStringList& buttons, int default_index) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, root_);
        std::vector<QPushButton*> added;
        for (const QString& label : buttons) {
            // All buttons get the same role, so the role cannot tell them apart. The pointers are
            // kept in the order of the labels, and the search below turns the pressed one back
            // into its index.
            added.push_back(box.addButton(label, QMessageBox::AcceptRole));
        }
        // An index outside the list, such as -1, sets no default and leaves that choice to Qt.
        if (default_index >= 0 && default_index < static_cast<int>(added.size())) {
            box.setDefaultButton(added[static_cast<std::size_t>(default_index)]);
        }
        // Escape and the window's close button count as pressing the last button. Callers must
        // therefore put the choice that changes nothing last: with three buttons, Escape returns 2
        // and not -1.
        box.setEscapeButton(added.empty() ? nullptr : added.back());
        exec_box(box);
        const auto pressed = std::find(added.begin(), added.end(), box.clickedButton());
        return pressed == added.end() ? -1 : static_cast<int>(pressed - added.begin());
    };
    ask_text = [this](const QString& title, const QString& prompt, bool password) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(
            root_, title, prompt, password ? QLineEdit::Password : QLineEdit::Normal, QString(), &ok);
        // Cancelling and confirming an empty field are different answers: the first returns no
        // value, the second an empty string.
        if (!ok) {
            return std::nullopt;
        }
        return text;
    };
    inform = [this](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, root_);
        exec_box(box);
    };
    show_error = [this](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, root_);
        exec_box(box);
    };

    // Has to run before the lines below, which measure the scroll area and write into the labels
    // it creates.
    _build_ui();
    // Never narrower than the page, which cannot scroll sideways: a narrower window would cut off its right edge.
    const int page_width = fields_.scroll->widget()->minimumSizeHint().width()
        + fields_.scroll->verticalScrollBar()->sizeHint().width() + 2 * fields_.scroll->frameWidth();
    // The larger of the two widths wins. A page of 540 pixels with a 14-pixel scroll bar and no
    // frame needs 554, which replaces the 500 set earlier; a page needing 480 leaves the 500 in
    // place.
    root_->setMinimumWidth(std::max(root_->minimumWidth(), page_width));
    refresh_status();
    _schedule_runtime_refresh();
}

// Lets go of the helpers before the widgets. The wheel scroller was given root_ and the scroll
// area, so it must be gone before they are.
ControlPanel::~ControlPanel()
{
    wheel_.reset();
    poster_.reset();
    // root_ was created without a parent, so nothing else deletes it. Its child widgets, and with
    // them the controls in fields_, go with it.
    delete root_;
}

// Blocks in the event loop and returns its exit code. The QApplication must exist before the panel
// is constructed, because the constructor already creates widgets.
int ControlPanel::run()
{
    root_->show();
    return QApplication::exec();
}

// Stacks the header, the problem banner, the scrolling page and the pinned result line from top to
// bottom. The loops at the end set names, tooltips and change signals on controls from several
// cards, so they must stay behind all the card builders.
void ControlPanel::_build_ui()
{
    auto* outer = new QVBoxLayout(root_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QLabel(qs(std::string(APP_NAME) + "控制面板"), root_);
    header->setFont(panel_font(18, true));
    header->setStyleSheet("QLabel { background: #222222; color: #ffffff; padding: 14px 18px; }");
    outer->addWidget(header);

    fields_.config_banner = new QLabel(root_);
    fields_.config_banner->setObjectName("configBanner");
    fields_.config_banner->setFont(panel_font(10, true));
    fields_.config_banner->setStyleSheet(
        "QLabel#configBanner { background: #fde8e6; color: #9b1c12; border-bottom: 1px solid #e8b4ae; "
        "padding: 8px 18px; }");
    fields_.config_banner->setWordWrap(true);
    fields_.config_banner->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fields_.config_banner->setAccessibleName("配置文件问题");
    // A hidden widget takes no room in the layout, so the page starts right under the header until
    // the banner is shown.
    fields_.config_banner->hide();
    outer->addWidget(fields_.config_banner);

    fields_.scroll = new QScrollArea(root_);
    fields_.scroll->setFrameShape(QFrame::NoFrame);
    fields_.scroll->setWidgetResizable(true); // the content always spans the visible width
    fields_.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always present keeps the width of the content constant, and the constructor
    // counts that bar into the window's minimum width.
    fields_.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fields_.scroll->setStyleSheet(QString("QScrollArea { background: %1; }").arg(PAGE_BACKGROUND) + scroll_bar_style());
    // Only the scroll area has a stretch factor, so it takes the height gained or lost on resizing
    // while the header and the pinned line keep theirs.
    outer->addWidget(fields_.scroll, 1);

    auto* content = new QWidget();
    content->setObjectName("content");
    content->setStyleSheet(QString("QWidget#content { background: %1; }").arg(PAGE_BACKGROUND));
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(18, 16, 18, 16);
    stack->setSpacing(0);
    stack->addWidget(_build_info_card());
    stack->addSpacing(14);
    stack->addWidget(_build_action_grid());
    stack->addSpacing(14);
    stack->addWidget(_build_appearance_card());
    stack->addSpacing(14);
    stack->addWidget(_build_chat_card());
    stack->addSpacing(14);
    // The card gets the path of the reminders file, the shared clock and a callback. Its commands
    // go out through the panel's own _send, the same route the button for switching off
    // click-through uses.
    stack->addWidget(
        new RemindersCard({paths_.state().reminders_file(), services_.clock, [this](const RemoteCommand& command) {
                               return _send(command);
                           }}));
    stack->addSpacing(14);
    // The stretch hands the spare height of a tall window to the status card, so no blank strip
    // opens between the other cards.
    stack->addWidget(_build_status_card(), 1);
    stack->addSpacing(12);
    stack->addWidget(_build_footer());
    // The scroll area takes ownership of `content`, which was created without a parent.
    fields_.scroll->setWidget(content);

    // The latest result stays in sight whatever the scroll position; three lines, long results wrap inside.
    fields_.pinned = new FittedLabel(QStringLiteral("AI 连接还没有测试。"), root_);
    fields_.pinned->setObjectName("pinnedStatus");
    fields_.pinned->setFont(panel_font(10));
    fields_.pinned->setStyleSheet("QLabel#pinnedStatus { background: #ffffff; color: #222222; "
                                  "border-top: 1px solid #cccccc; padding: 6px 18px; }");
    fields_.pinned->setWordWrap(true);
    fields_.pinned->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fields_.pinned->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A few pixels beyond three rows and the padding: scaled fonts (150 %) may round their rows taller.
    fields_.pinned->setFixedHeight(3 * fields_.pinned->fontMetrics().lineSpacing() + 18);
    // The ignored horizontal size hint keeps a long result from forcing the window wider; the text
    // has to fit the width that is there.
    fields_.pinned->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Its name, read first, is the result itself (FittedLabel keeps it whole); what the line is comes after.
    fields_.pinned->setAccessibleDescription("最新结果");
    outer->addWidget(fields_.pinned);

    wheel_ = std::make_unique<WheelScroller>(root_, fields_.scroll);

    // Names for screen readers on every input, and a word on the controls whose label says too little.
    const struct {
        QWidget* widget;
        const char* name;
        const char* tip;
    } described[] = {
        {fields_.size_entry, "大小", "角色显示高度，单位像素（100 到 320）。"},
        {fields_.opacity_entry, "透明度", "角色窗口的不透明度，百分比（35 到 100）。"},
        {fields_.topmost, "始终置顶", "让Velquin一直显示在其他窗口上面。"},
        {fields_.activity, "动作模式", "安静：很少动也很少说话；陪伴：平常；活泼：更常做动作、更常主动说话。"},
        {fields_.motion_detail,
            "动作细腻度",
            "动作幅度和变化：稳定最平稳，自然有更多小动作，明显的动作幅度更大、换得更勤。"},
        {fields_.auto_big_action, "自动大动作（低频）", "空闲时偶尔自己做睡觉、开心这样的大动作。"},
        {fields_.idle_breathe, "空闲慢呼吸", "站着不动时轻轻地、慢慢地呼吸。"},
        {fields_.reply_style, "回复风格", "AI 回复的语气。"},
        {fields_.reply_length,
            "回复长度",
            "AI 回复的长短：很短大约一两句，正常一到三句，多说一点会更详细；也决定最多用多少 token。"},
        {fields_.ai_timeout_entry, "AI 等待", "等 AI 回复最多多少秒（3 到 15），超时就用本地回复。"},
        {fields_.auto_chat, "主动发言", "空闲时她会不时主动说一句话。"},
        {fields_.memory_enabled, "记忆功能", "记住你告诉她的事和最近的对话。"},
        {fields_.ai_stream, "边写边显示", "AI 的回复边写边显示（AI_STREAM）；关掉就等整句写完再一起显示。"},
        {fields_.quick_chat_entry, "直接和她说", "输入一句话，按回车或“发送”让她在桌面气泡里回复。"},
        {fields_.autostart, "开机自动启动", "登录桌面后自动启动Velquin。"},
    };
    // Each pointer is used without a check, so a control listed in this table must have been
    // created by one of the card builders above.
    for (const auto& entry : described) {
        entry.widget->setAccessibleName(QString::fromUtf8(entry.name));
        entry.widget->setToolTip(QString::fromUtf8(entry.tip));
    }

    // Any edit marks its card as unsaved.
    for (QCheckBox* box : {fields_.topmost, fields_.auto_big_action, fields_.idle_breathe}) {
        // `toggled` also fires when code changes the box, so loading saved values into the form
        // brings the marks up to date as well as a click does.
        connect(box, &QCheckBox::toggled, this, [this] { _update_dirty_marks(); });
    }
    for (QCheckBox* box : {fields_.auto_chat, fields_.memory_enabled, fields_.ai_stream}) {
        connect(box, &QCheckBox::toggled, this, [this] { _update_dirty_marks(); });
    }
    for (QComboBox* menu : {fields_.activity, fields_.motion_detail, fields_.reply_style, fields_.reply_length}) {
        // As with the check boxes, a selection made by code counts as a change too.
        connect(menu, &QComboBox::currentIndexChanged, this, [this] { _update_dirty_marks(); });
    }
    for (TextSpinBox* box : {fields_.size_entry, fields_.opacity_entry, fields_.ai_timeout_entry}) {
        // Listens to the line edit inside the spin box, so the mark changes with each keystroke,
        // even for unfinished text such as the "1" on the way to "160". This depends on
        // TextSpinBox having a QLineEdit child.
        connect(box->findChild<QLineEdit*>(), &QLineEdit::textChanged, this, [this] { _update_dirty_marks(); });
    }
    for (QLineEdit* entry : {fields_.ai_base_url, fields_.ai_model}) {
        // The address field already has a connection to _follow_ai_address from _build_chat_card.
        // Qt calls slots in the order they were connected, so that one has finished before the
        // marks are compared.
        connect(entry, &QLineEdit::textChanged, this, [this] { _update_dirty_marks(); });
    }
}

// Holds the five information lines and, below them, one row with the autostart box and the
// character folder buttons. The lines start out empty and get their text from the refreshes that
// the constructor starts once the page is built.
QWidget* ControlPanel::_build_info_card()
{
    QFrame* card = make_card(nullptr);
    auto* layout = static_cast<QVBoxLayout*>(card->layout());
    layout->setContentsMargins(1, 6, 1, 6);
    // Loops over the addresses of the fields, so each new label can be stored in its own slot. The
    // order of the list is the order of the lines on the card.
    for (QLabel** slot : {&fields_.status, &fields_.runtime, &fields_.ai, &fields_.chat, &fields_.memory}) {
        auto* label = new QLabel(card);
        label->setFont(panel_font(10));
        label->setStyleSheet("QLabel { color: #222222; background: #ffffff; padding: 5px 12px; }");
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setMaximumWidth(524);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
        *slot = label;
    }
    // The running line grows with what the pet does; two lines stay reserved so the page below never jumps.
    fields_.runtime->setMinimumHeight(2 * fields_.runtime->fontMetrics().lineSpacing() + 10);
    fields_.autostart = make_check_box("开机自动启动", card);
    // Replaces the whole style given by make_check_box, so the colours are repeated here; the
    // 12-pixel side padding lines the box up with the labels above.
    fields_.autostart->setStyleSheet("QCheckBox { color: #222222; background: #ffffff; padding: 5px 12px; }");
    // `clicked` and not `toggled`: it fires only for the user's own action, so ticking the box
    // from code to show the current state does not call set_autostart again.
    connect(fields_.autostart, &QCheckBox::clicked, this, [this](bool on) { set_autostart(on); });
    // The character of one's own on the same line (the card keeps its height, so the page below stays put): a
    // folder that passes the pack check becomes CHARACTER_DIR.
    auto* character_row = new QHBoxLayout();
    character_row->setContentsMargins(0, 0, 12, 0);
    character_row->setSpacing(8);
    layout->addLayout(character_row);
    character_row->addWidget(fields_.autostart);
    character_row->addStretch(1);
    fields_.character_dir = make_plain_label("", card);
    character_row->addWidget(fields_.character_dir);
    QPushButton* choose = make_card_button("选择角色文件夹", 9, 10, 2, card);
    connect(choose, &QPushButton::clicked, this, [this] { choose_character_folder(); });
    character_row->addWidget(choose);
    QPushButton* builtin = make_card_button("用内置角色", 9, 10, 2, card);
    connect(builtin, &QPushButton::clicked, this, [this] { use_character_folder(""); });
    character_row->addWidget(builtin);
    return card;
}

// Lays out the panel's main commands as equally wide buttons.
QWidget* ControlPanel::_build_action_grid()
{
    auto* grid_holder = new QWidget();
    grid_holder->setObjectName("actionGrid");
    grid_holder->setStyleSheet(QString("QWidget#actionGrid { background: %1; }").arg(PAGE_BACKGROUND));
    auto* grid = new QGridLayout(grid_holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    // Equal stretch factors share the width evenly among the three columns, whatever the length of
    // the button texts.
    for (int column = 0; column < 3; ++column) {
        grid->setColumnStretch(column, 1);
    }
    // Each entry names its own cell, so the order in the table does not matter, but two entries
    // with the same cell would lie on top of each other. Rows 0 to 4 are full, so a further button
    // would start at row 5, column 0. The folder button opens STATE_ROOT when IS_FROZEN holds and
    // ROOT otherwise.
    const struct {
        const char* text;
        std::function<void()> operation;
        int row;
        int column;
        bool primary;
    } buttons[] = {
        {"启动Velquin", [this] { start_pet(); }, 0, 0, true},
        {"停止Velquin", [this] { stop_pet(); }, 0, 1, false},
        {"重启Velquin", [this] { restart_pet(); }, 0, 2, false},
        {"设置 AI Key", [this] { set_api_key(); }, 1, 0, false},
        {"清除 AI Key", [this] { clear_api_key(); }, 1, 1, false},
        {"测试 AI 连接", [this] { test_ai(); }, 1, 2, false},
        {"查看记忆", [this] { view_memory(); }, 2, 0, false},
        {"清除记忆", [this] { clear_memory(); }, 2, 1, false},
        {"打开日志", [this] { open_logs(); }, 2, 2, false},
        {"打开文件夹", [this] { open_path(paths_.IS_FROZEN() ? paths_.STATE_ROOT() : paths_.ROOT()); }, 3, 0, false},
        {"立即安静", [this] { set_runtime_mode("quiet"); }, 3, 1, false},
        {"恢复陪伴", [this] { set_runtime_mode("normal"); }, 3, 2, false},
        {"活泼一下", [this] { set_runtime_mode("lively"); }, 4, 0, false},
        {"站好", [this] { set_runtime_mode("stand"); }, 4, 1, false},
        {"取消鼠标穿透", [this] { _send(click_through_off_command()); }, 4, 2, false},
    };
    for (const auto& spec : buttons) {
        QPushButton* button = make_grid_button(QString::fromUtf8(spec.text), spec.primary, grid_holder);
        // connect stores a copy of the operation, so the button keeps working after this local
        // table is gone.
        connect(button, &QPushButton::clicked, this, spec.operation);
        grid->addWidget(button, spec.row, spec.column);
    }
    return grid_holder;
}

// Fills a grid with the settings, then adds rows for saving, for trying out motions and for the
// previews. The try-out buttons send a fixed word to an operation and take nothing from the form.
QWidget* ControlPanel::_build_appearance_card()
{
    const FormCard form = make_form_card("外观和动作");
    fields_.appearance_title = form.title;
    QFrame* card = form.card;
    QVBoxLayout* layout = form.layout;
    QWidget* grid_holder = form.grid_holder;
    QGridLayout* grid = form.grid;
    // The limits here and on the next line are the ones appearance_values enforces on saving, 100
    // to 320 and 35 to 100. Change them in both places, or the box offers values that the save
    // rejects.
    fields_.size_entry = make_spin_box(100, 320, 10, 7, grid_holder);
    fields_.opacity_entry = make_spin_box(35, 100, 5, 7, grid_holder);
    fields_.topmost = make_check_box("始终置顶", grid_holder);
    fields_.activity = make_option_menu(ACTIVITY_LABELS(), 6, grid_holder);
    fields_.motion_detail = make_option_menu(MOTION_DETAIL_LABELS(), 6, grid_holder);
    fields_.auto_big_action = make_check_box("自动大动作（低频）", grid_holder);
    fields_.idle_breathe = make_check_box("空闲慢呼吸", grid_holder);
    fields_.idle_life = make_check_box("待机时呼吸、看向鼠标", grid_holder);
    fields_.free_roam = make_check_box("自由活动：站在窗口上、会掉落、可以扔", grid_holder);
    place(grid, make_plain_label("大小", grid_holder), 0, 0);
    place(grid, fields_.size_entry, 0, 1, 1, 8);
    place(grid, make_plain_label("透明度", grid_holder), 0, 2);
    auto* percent = make_plain_label("%", grid_holder);
    percent->setStyleSheet("QLabel { color: #666666; background: #ffffff; }");
    // The number and its percent sign share one holder, so they sit in a single cell and stay 4
    // pixels apart however wide the column becomes.
    auto* opacity_row = new QWidget(grid_holder);
    opacity_row->setObjectName("opacityRow");
    opacity_row->setStyleSheet("QWidget#opacityRow { background: #ffffff; }");
    auto* opacity_layout = new QHBoxLayout(opacity_row);
    opacity_layout->setContentsMargins(0, 0, 0, 0);
    opacity_layout->setSpacing(4);
    opacity_layout->addWidget(fields_.opacity_entry);
    opacity_layout->addWidget(percent);
    place(grid, opacity_row, 0, 3, 2, 8);
    place(grid, fields_.topmost, 1, 0, 2);
    place(grid, make_plain_label("动作模式", grid_holder), 1, 2);
    place(grid, fields_.activity, 1, 3, 2, 8);
    place(grid, make_plain_label("动作细腻度", grid_holder), 2, 0);
    place(grid, fields_.motion_detail, 2, 1, 1, 8);
    place(grid, fields_.auto_big_action, 2, 2, 3);
    place(grid, fields_.idle_breathe, 3, 0, 2);
    place(grid, fields_.idle_life, 3, 2, 3);
    place(grid, fields_.free_roam, 4, 0, 5);
    // Column 4 has no control of its own, only the ends of wider spans. Giving it the spare width
    // keeps the labels and inputs in columns 0 to 3 close together.
    grid->setColumnStretch(4, 1);
    layout->addWidget(grid_holder);

    // Save row.
    QHBoxLayout* save_row = add_row(layout, 12);
    save_row->setSpacing(8);
    QPushButton* save = make_card_button("保存外观和动作", 10, 14, 4, card);
    connect(save, &QPushButton::clicked, this, [this] { save_appearance(); });
    save_row->addWidget(save);
    save_row->addWidget(make_hint_label("保存后正在运行的Velquin会立刻应用。", card));
    save_row->addStretch(1);
    QPushButton* reset = make_card_button("重置位置", 10, 14, 4, card);
    connect(reset, &QPushButton::clicked, this, [this] { reset_position(); });
    save_row->addWidget(reset);

    // Test rows: a row label (or an indent of the same width) and small buttons.
    const int indent = QFontMetrics(panel_font(10)).horizontalAdvance(QStringLiteral("动作测试")) + 8;
    // Adds one row of buttons that all call the same member function, each with its own word. A
    // null title still produces a label of the full indent width, so the buttons of a continuation
    // row line up with those above. The reference captures are fine here because the lambda is
    // used only inside this method.
    const auto test_row = [&](const char* title,
                              std::vector<std::pair<const char*, std::string>> entries,
                              void (ControlPanel::*operation)(const std::string&),
                              int bottom) {
        QHBoxLayout* row = add_row(layout, bottom);
        QLabel* label = make_plain_label(title ? QString::fromUtf8(title) : QString(), card);
        label->setFixedWidth(indent);
        row->addWidget(label);
        for (const auto& [text, name] : entries) {
            QPushButton* button = make_card_button(QString::fromUtf8(text), 9, 10, 3, card);
            // Everything is captured by value, since the click comes long after the entries are
            // gone. `name = name` makes a real copy of the structured binding, which older
            // language standards do not let a lambda capture directly.
            connect(button, &QPushButton::clicked, this, [this, operation, name = name] { (this->*operation)(name); });
            row->addWidget(button);
        }
        row->addStretch(1);
    };
    // In each pair the first text is the button's label and the second the word handed to the
    // operation. A bottom margin of 4 keeps rows of one group together and 12 closes the group.
    test_row("动作测试",
        {{"轻呼吸", "breathe"}, {"眨眼", "blink"}, {"开心", "happy"}, {"挥手", "wave"}},
        &ControlPanel::test_pet_action,
        4);
    test_row(nullptr,
        {{"睡觉", "sleep"}, {"点头", "nod"}, {"摇头", "shake"}, {"歪头", "curious"}},
        &ControlPanel::test_pet_action,
        4);
    test_row(nullptr,
        {{"认真听", "listen"}, {"害羞", "shy"}, {"伸懒腰", "stretch"}, {"走两步", "walk"}},
        &ControlPanel::test_pet_action,
        12);
    test_row("组合动作",
        {{"随机互动", "random"},
            {"打招呼", "greet"},
            {"收到啦", "ack"},
            {"慢慢呼吸", "calm_breathe"},
            {"晚安", "goodnight"}},
        &ControlPanel::test_pet_sequence,
        4);
    test_row(nullptr, {{"动作巡检", "patrol"}, {"摸摸头", "head_pat"}}, &ControlPanel::test_pet_sequence, 12);
    // Words such as "neutral" and "praise" appear again in the reply row below. They do not clash,
    // because each row passes them to its own operation.
    test_row("等待动作",
        {{"普通等待", "neutral"},
            {"问题等待", "question"},
            {"帮忙等待", "help"},
            {"夸奖等待", "praise"},
            {"感谢等待", "thanks"}},
        &ControlPanel::test_wait_motion,
        12);
    test_row("回复动作",
        {{"普通回复", "neutral"},
            {"夸奖回复", "praise"},
            {"开心回复", "happy"},
            {"安慰回复", "comfort"},
            {"纠正回复", "correct"}},
        &ControlPanel::test_reply_motion,
        12);

    // Preview rows: the tool's button, the five openers, the hint.
    QHBoxLayout* preview_row = add_row(layout, 4);
    preview_row->setSpacing(8);
    QPushButton* generate = make_card_button("生成动作预览图", 10, 14, 4, card);
    connect(generate, &QPushButton::clicked, this, [this] { generate_action_preview(); });
    preview_row->addWidget(generate);
    preview_row->addWidget(make_hint_label("检查动画、锚点和脚底是否平稳。", card));
    preview_row->addStretch(1);
    QHBoxLayout* open_row = add_row(layout, 12);
    open_row->setSpacing(8);
    const struct {
        const char* text;
        void (ControlPanel::*operation)();
    } openers[] = {
        {"打开预览", &ControlPanel::open_action_preview},
        {"打开组合预览", &ControlPanel::open_sequence_preview},
        {"打开聊天预览", &ControlPanel::open_chat_motion_preview},
        {"打开切换预览", &ControlPanel::open_transition_preview},
        {"打开体检数据", &ControlPanel::open_action_report},
    };
    for (const auto& opener : openers) {
        QPushButton* button = make_card_button(QString::fromUtf8(opener.text), 9, 8, 4, card);
        // Copies the member pointer into the lambda; capturing `opener` by reference would leave
        // it pointing into a local table.
        connect(button, &QPushButton::clicked, this, [this, operation = opener.operation] { (this->*operation)(); });
        open_row->addWidget(button);
    }
    open_row->addStretch(1);
    return card;
}

// Builds the reply settings, the AI service fields, the voice controls, the save row and the line
// for talking to the pet directly. The order of creation matters for the preset chooser, whose
// handler needs both service fields.
QWidget* ControlPanel::_build_chat_card()
{
    const FormCard form = make_form_card("聊天体验");
    fields_.chat_title = form.title;
    QFrame* card = form.card;
    QVBoxLayout* layout = form.layout;
    QWidget* grid_holder = form.grid_holder;
    QGridLayout* grid = form.grid;
    fields_.reply_style = make_option_menu(REPLY_STYLE_LABELS(), 7, grid_holder);
    fields_.reply_length = make_option_menu(REPLY_LENGTH_LABELS(), 8, grid_holder);
    fields_.ai_timeout_entry = make_spin_box(3, 15, 1, 5, grid_holder);
    fields_.auto_chat = make_check_box("主动发言", grid_holder);
    fields_.memory_enabled = make_check_box("记忆功能", grid_holder);
    place(grid, make_plain_label("回复风格", grid_holder), 0, 0);
    place(grid, fields_.reply_style, 0, 1, 1, 8);
    place(grid, make_plain_label("回复长度", grid_holder), 0, 2);
    place(grid, fields_.reply_length, 0, 3, 1, 8);
    place(grid, fields_.auto_chat, 1, 0, 2);
    place(grid, fields_.memory_enabled, 1, 2, 2);
    layout->addWidget(grid_holder);

    // The AI wait gets its own line: seven columns do not fit the window's width with Chinese labels.
    QHBoxLayout* wait_row = add_row(layout, 12);
    wait_row->setSpacing(8);
    wait_row->addWidget(make_plain_label("AI 等待", card));
    // The box was created as a child of the grid holder, but adding it to this row moves it to the
    // card itself.
    wait_row->addWidget(fields_.ai_timeout_entry);
    auto* seconds = make_plain_label("秒", card);
    seconds->setStyleSheet("QLabel { color: #666666; background: #ffffff; }");
    wait_row->addWidget(seconds);
    wait_row->addSpacing(16);
    fields_.ai_stream = make_check_box("边写边显示", card);
    wait_row->addWidget(fields_.ai_stream);
    wait_row->addStretch(1);

    // The service the pet and the AI tests talk to; empty fields mean the defaults.
    // The preset chooser sits in the address row: it fills that row's field and the model's below.
    fields_.ai_preset = new QComboBox(card);
    // The first addItem moves the current index from -1 to 0 and emits currentIndexChanged. The
    // chooser is connected only further down, so filling it does not run apply_ai_preset while the
    // address and model fields do not exist yet. The entries keep the order of ai_presets(), so an
    // index means the same in both.
    for (const AiPreset& preset : ai_presets()) {
        fields_.ai_preset->addItem(qs(std::string(preset.label)));
    }
    fields_.ai_preset->setFont(panel_font(10));
    fields_.ai_preset->setFocusPolicy(Qt::StrongFocus);
    fields_.ai_preset->setAccessibleName(QStringLiteral("AI 服务预设"));
    fields_.ai_preset->setToolTip(
        "选一个服务，填好它的地址和模型。本机或局域网的服务（Ollama、llama.cpp、LM Studio）不需要 Key。");
    // Builds one labelled line edit and returns it. `before`, when given, goes between the label
    // and the field.
    const auto service_field = [&](const char* label, const char* accessible, int stretch, QWidget* before) {
        QHBoxLayout* row = add_row(layout, 8);
        row->setSpacing(8);
        QLabel* title = make_plain_label(QString::fromUtf8(label), card);
        // Both rows use the width of the longer label plus 8 pixels, so what follows the labels
        // starts at the same place.
        title->setFixedWidth(QFontMetrics(panel_font(10)).horizontalAdvance(QStringLiteral("AI 地址")) + 8);
        row->addWidget(title);
        if (before) {
            row->addWidget(before);
        }
        auto* entry = new QLineEdit(card);
        entry->setFont(panel_font(10));
        entry->setStyleSheet(
            "QLineEdit { background: #ffffff; color: #222222; border: 1px solid #bbbbbb; padding: 3px; }");
        entry->setAccessibleName(QString::fromUtf8(accessible));
        row->addWidget(entry, stretch);
        // With stretch 1 the field takes all the remaining width, as the address does. With 0 it
        // gets just enough for the default model name plus 40 pixels, and a filler takes the rest.
        if (stretch == 0) {
            entry->setMinimumWidth(
                QFontMetrics(panel_font(10)).horizontalAdvance(QStringLiteral("deepseek-v4-flash")) + 40);
            row->addStretch(1);
        }
        return entry;
    };
    fields_.ai_base_url = service_field("AI 地址", "AI 服务地址", 1, fields_.ai_preset);
    // A placeholder is only displayed: text() stays empty, and chat_values puts in the default for
    // an empty field when saving.
    fields_.ai_base_url->setPlaceholderText(QStringLiteral("https://api.deepseek.com"));
    fields_.ai_base_url->setToolTip("AI 服务的地址（DEEPSEEK_BASE_URL）。留空使用 DeepSeek 的默认地址。");
    fields_.ai_model = service_field("模型", "AI 模型", 0, nullptr);
    fields_.ai_model->setPlaceholderText(QStringLiteral("deepseek-v4-flash"));
    fields_.ai_model->setToolTip("AI 模型名（DEEPSEEK_MODEL）。留空使用默认模型。");
    connect(fields_.ai_preset, &QComboBox::currentIndexChanged, this, [this] { apply_ai_preset(); });
    // textChanged also fires when code sets a new text, so an address filled in from a preset
    // passes through here just like a typed one.
    connect(fields_.ai_base_url, &QLineEdit::textChanged, this, [this] { _follow_ai_address(); });
    layout->addSpacing(4);
    fields_.voice = new panel::VoiceControls(card);
    // VoiceControls reports edits through this callable, which puts its settings under the same
    // unsaved mark as the rest of the form.
    fields_.voice->changed = [this] { _update_dirty_marks(); };
    layout->addWidget(fields_.voice);
    layout->addSpacing(8);

    QHBoxLayout* save_row = add_row(layout, 12);
    save_row->setSpacing(8);
    QPushButton* save = make_card_button("保存聊天体验", 10, 14, 4, card);
    connect(save, &QPushButton::clicked, this, [this] { save_chat_settings(); });
    save_row->addWidget(save);
    save_row->addWidget(make_hint_label("保存后正在运行的Velquin会立刻应用。", card));
    save_row->addStretch(1);
    QPushButton* try_reply = make_card_button("测试一句话", 10, 14, 4, card);
    connect(try_reply, &QPushButton::clicked, this, [this] { test_one_reply(); });
    save_row->addWidget(try_reply);

    QHBoxLayout* chat_row = add_row(layout, 12);
    chat_row->setSpacing(8);
    chat_row->addWidget(make_plain_label("直接和她说", card));
    fields_.quick_chat_entry = new QLineEdit(card);
    fields_.quick_chat_entry->setFont(panel_font(11));
    fields_.quick_chat_entry->setStyleSheet(
        "QLineEdit { background: #ffffff; color: #222222; border: 1px solid #bbbbbb; padding: 3px; }");
    // Enter in the field and the send button call the same operation, so both ways of sending
    // behave alike.
    connect(fields_.quick_chat_entry, &QLineEdit::returnPressed, this, [this] { send_chat_to_pet(); });
    chat_row->addWidget(fields_.quick_chat_entry, 1);
    QPushButton* send = make_card_button("发送", 10, 12, 3, card);
    connect(send, &QPushButton::clicked, this, [this] { send_chat_to_pet(); });
    chat_row->addWidget(send);
    QPushButton* open_entry = make_card_button("打开输入框", 10, 12, 3, card);
    connect(open_entry, &QPushButton::clicked, this, [this] { open_pet_chat_entry(); });
    chat_row->addWidget(open_entry);
    return card;
}

// Shows the history that set_test_var writes. Until the first result arrives it carries the same
// sentence as the pinned line.
QWidget* ControlPanel::_build_status_card()
{
    QFrame* card = make_card(nullptr);
    auto* layout = static_cast<QVBoxLayout*>(card->layout());
    layout->addWidget(make_card_title("状态提示", card));
    // The history of results, newest first; the latest one is also pinned at the bottom of the window.
    fields_.test = new QLabel("AI 连接还没有测试。", card);
    fields_.test->setFont(panel_font(10));
    fields_.test->setStyleSheet("QLabel { color: #333333; background: #ffffff; padding: 6px 12px 10px 12px; }");
    fields_.test->setWordWrap(true);
    fields_.test->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fields_.test->setMaximumWidth(524);
    fields_.test->setMinimumHeight(48);
    fields_.test->setAccessibleName("状态提示");
    fields_.test->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label takes the card's extra height, and its top alignment keeps the newest result
    // directly under the title.
    layout->addWidget(fields_.test, 1);
    return card;
}

QWidget* ControlPanel::_build_footer()
{
    auto* footer = new QWidget();
    footer->setObjectName("footer");
    footer->setStyleSheet(QString("QWidget#footer { background: %1; }").arg(PAGE_BACKGROUND));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    QPushButton* release = make_card_button("打开正式包目录", 10, 12, 5, footer);
    connect(release, &QPushButton::clicked, this, [this] {
        // Only an installation made from a release package has this folder; say so instead of "no such file".
        if (!std::filesystem::exists(paths_.FORMAL_DIR())) {
            _inform(qs(std::string(APP_NAME) + "控制面板"),
                qs("正式包目录还不存在：" + paths_.FORMAL_DIR() + "\n打出正式包后才会有这个文件夹。"));
            return;
        }
        open_path(paths_.FORMAL_DIR());
    });
    row->addWidget(release);
    row->addStretch(1);
    QPushButton* refresh = make_card_button("刷新状态", 10, 12, 5, footer);
    connect(refresh, &QPushButton::clicked, this, [this] { refresh_from_button(); });
    row->addWidget(refresh);
    return footer;
}

// Finds a button by its exact text anywhere in the window and returns null when there is none. If
// two buttons share a text, the first one in the widget tree is returned, so a label looked up
// this way should be unique. Changing a button's wording breaks such a lookup.
QPushButton* ControlPanel::button(const QString& text) const
{
    for (QPushButton* candidate : root_->findChildren<QPushButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

QString ControlPanel::status_var() const
{
    return line_text(fields_.status);
}
QString ControlPanel::runtime_var() const
{
    return line_text(fields_.runtime);
}
QString ControlPanel::ai_var() const
{
    return fields_.ai->text();
}
QString ControlPanel::chat_var() const
{
    return line_text(fields_.chat);
}
QString ControlPanel::memory_var() const
{
    return fields_.memory->text();
}
// Returns the whole of the latest result, even when the pinned line has room for only part of it.
QString ControlPanel::test_var() const
{
    return fields_.pinned->full_text();
}
// Publishes a result in both places: the pinned line is replaced, while the history gains an entry
// at its front.
void ControlPanel::set_test_var(const QString& text)
{
    // A result longer than the line's three rows keeps its beginning in sight; the history below has all of it.
    fields_.pinned->set_full_text(text);
    // The card below keeps the last few results, newest first, each stamped with its time.
    history_.prepend(QString::fromStdString(services_.clock->local_now_text("%H:%M:%S")) + "  " + text);
    // The newest entry stands first, so the oldest is dropped from the end: a seventh result
    // pushes out the first one.
    while (history_.size() > 6) {
        history_.removeLast();
    }
    fields_.test->setText(history_.join("\n"));
}

// Refreshes once at once, so the running line is filled before the window is shown, and then every
// 3 seconds. To be called once only: a second call would add another timer next to the first.
void ControlPanel::_schedule_runtime_refresh()
{
    _refresh_runtime_status();
    // The panel is the timer's parent and deletes it, so it needs no cleanup in the destructor.
    runtime_timer_ = new QTimer(this);
    runtime_timer_->setInterval(3000);
    connect(runtime_timer_, &QTimer::timeout, this, [this] { _refresh_runtime_status(); });
    runtime_timer_->start();
}

} // namespace velquin::panel
