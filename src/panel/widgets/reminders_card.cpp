/*
 * Builds its widgets once in the constructor; after that only the reminder rows are replaced. Data
 * comes in through refresh(), which reads the list, reduces it to a signature and calls rebuild()
 * only when that signature differs from the one shown. Changes go out through `hooks_.send` and
 * never touch the rows directly: a new or deleted reminder shows up when a later refresh() reads
 * it back from the file.
 */
#include "panel/widgets/reminders_card.hpp"

#include "panel/widgets/panel_fonts.hpp"
#include "panel/widgets/panel_style.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velquin::panel
{

namespace
{

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QLineEdit* make_entry(const char* placeholder, const char* name, QWidget* parent)
{
    auto* entry = new QLineEdit(parent);
    entry->setFont(panel_font(10));
    entry->setPlaceholderText(QString::fromUtf8(placeholder));
    entry->setAccessibleName(QString::fromUtf8(name));
    return entry;
}

} // namespace

RemindersCard::RemindersCard(RemindersCardHooks hooks, QWidget* parent)
    : QFrame(parent)
    , hooks_(std::move(hooks))
{
    // create() has to come first, because refresh() fills `rows_` and parents the new labels to
    // `rows_holder_`. Both read `hooks_`, so its clock and `send` must be set by the caller.
    create();
    refresh();
    // The pet changes the file when a reminder comes or a message asks: look again now and then.
    timer_ = new QTimer(this);
    timer_->setInterval(3000);
    connect(timer_, &QTimer::timeout, this, [this] { refresh(); });
    timer_->start();
}

void RemindersCard::create()
{
    setObjectName("card");
    // The object name limits the border to the card itself; QLabel is a QFrame too, so a bare
    // QFrame rule would draw a border around each label.
    setStyleSheet("QFrame#card { background: #ffffff; border: 1px solid #dddddd; }");
    auto* layout = new QVBoxLayout(this);
    // One pixel on each side keeps the children from painting over the border.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(make_card_title("提醒和专注", this));

    rows_holder_ = new QWidget(this);
    rows_holder_->setObjectName("reminderRows");
    rows_holder_->setStyleSheet("QWidget#reminderRows { background: #ffffff; }");
    rows_ = new QVBoxLayout(rows_holder_);
    rows_->setContentsMargins(12, 0, 12, 6);
    rows_->setSpacing(2);
    layout->addWidget(rows_holder_);

    auto* form = new QHBoxLayout();
    form->setContentsMargins(12, 4, 12, 4);
    form->setSpacing(6);
    when_ = make_entry("时间：明天早上8点、每天晚上11点", "提醒时间", this);
    text_ = make_entry("要提醒的事", "提醒内容", this);
    QPushButton* add = make_card_button("新建", 10, 12, 3, this);
    form->addWidget(when_, 3);
    form->addWidget(text_, 2);
    form->addWidget(add);
    layout->addLayout(form);

    problem_ = make_hint_label(QString(), this);
    problem_->setWordWrap(true);
    problem_->setStyleSheet("QLabel { color: #b03020; background: #ffffff; padding: 0px 12px 4px 12px; }");
    problem_->hide();
    layout->addWidget(problem_);

    // Shared by the button and Return in either entry. A time that cannot be used stops here with
    // the entries untouched, so the user can correct it.
    const auto submit = [this] {
        const std::string when = when_->text().toStdString();
        if (const auto problem = reminder_time_problem(when, hooks_.clock->now())) {
            problem_->setText(qs(*problem));
            problem_->show();
            when_->setFocus();
            return;
        }
        problem_->hide();
        // The entries are cleared only once the command was sent; otherwise the typed words stay
        // for another try.
        if (hooks_.send(add_reminder_command(when, text_->text().toStdString()))) {
            when_->clear();
            text_->clear();
            // The pet writes the file on its next turn; look again soon.
            QTimer::singleShot(600, this, [this] { refresh(); });
        }
    };
    connect(add, &QPushButton::clicked, this, submit);
    connect(when_, &QLineEdit::returnPressed, this, submit);
    connect(text_, &QLineEdit::returnPressed, this, submit);

    auto* focus = new QHBoxLayout();
    focus->setContentsMargins(12, 4, 12, 12);
    focus->setSpacing(6);
    QPushButton* start = make_card_button("专注25分钟", 10, 12, 3, this);
    QPushButton* stop = make_card_button("结束专注", 10, 12, 3, this);
    connect(start, &QPushButton::clicked, this, [this] { hooks_.send(start_focus_command(25)); });
    connect(stop, &QPushButton::clicked, this, [this] { hooks_.send(stop_focus_command()); });
    focus->addWidget(start);
    focus->addWidget(stop);
    focus->addWidget(make_hint_label("专注时她会安静，到时间提醒你休息。", this), 1);
    layout->addLayout(focus);
}

void RemindersCard::refresh()
{
    const ReminderList list = reminder_list(hooks_.reminders_path, hooks_.clock->now());
    // Words such as "明天" change with the day, so the signature holds the words, not only the ids.
    std::string signature = list.problem;
    for (const ReminderRow& row : list.rows) {
        // The separators keep field borders apart: "a" + "bc" and "ab" + "c" would otherwise give
        // the same signature.
        signature += row.id + '\x1f' + row.when + '\x1f' + row.text + '\x1f' + row.repeat + '\x1e';
    }
    // The count matters on the first call: an empty list without a problem has the signature "",
    // equal to the initial one, yet the hint row still has to be built.
    if (signature == shown_signature_ && rows_->count() > 0) {
        return;
    }
    shown_signature_ = signature;
    rebuild(list);
}

void RemindersCard::rebuild(const ReminderList& list)
{
    // takeAt() hands over the layout item but not its widget, which belongs to `rows_holder_`, so
    // both are released separately.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // A reminder row is a nested layout; deleting it alone would leave its labels and
            // button on screen.
            while (QLayoutItem* cell = inner->takeAt(0)) {
                if (cell->widget()) {
                    cell->widget()->deleteLater();
                }
                delete cell;
            }
        }
        delete item;
    }
    shown_rows_.clear();
    if (!list.problem.empty()) {
        rows_->addWidget(make_hint_label(qs(list.problem), rows_holder_));
    }
    // A problem and this hint can show together. `shown_rows_` then stays empty, as it holds
    // reminders only.
    if (list.rows.empty()) {
        rows_->addWidget(make_hint_label("还没有提醒。可以在下面新建，或者对她说“十分钟后提醒我喝水”。", rows_holder_));
        return;
    }
    for (const ReminderRow& row : list.rows) {
        auto* line = new QHBoxLayout();
        line->setSpacing(8);
        QLabel* when = make_plain_label(qs(row.when), rows_holder_);
        when->setMinimumWidth(150);
        QLabel* text = make_plain_label(qs(row.text), rows_holder_);
        text->setWordWrap(true);
        QLabel* repeat = make_hint_label(qs(row.repeat), rows_holder_);
        QPushButton* remove = make_card_button("删除", 9, 10, 2, rows_holder_);
        remove->setAccessibleName(qs("删除提醒：" + row.when + " " + row.text));
        // Captures `row` by value, since the list is a local of refresh() and is gone before any
        // click.
        connect(remove, &QPushButton::clicked, this, [this, row] {
            if (hooks_.send(delete_reminder_command(row))) {
                QTimer::singleShot(600, this, [this] { refresh(); });
            }
        });
        line->addWidget(when);
        line->addWidget(text, 1);
        line->addWidget(repeat);
        line->addWidget(remove);
        rows_->addLayout(line);
        shown_rows_ << qs(row.when + " | " + row.text + " | " + row.repeat);
    }
}

QStringList RemindersCard::shown_rows() const
{
    return shown_rows_;
}

} // namespace velquin::panel
