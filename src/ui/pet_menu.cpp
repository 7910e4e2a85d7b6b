/*
 * Builds the pet's context menu as a QMenu whose entries call a PetHost through run_guarded. Two
 * name tables fill the action submenu, one feeding play_action and the other play_sequence. The
 * menu is built once and reused, so what can change between openings, the reminder entries and the
 * click-through check mark, is refreshed on aboutToShow. The callbacks hold plain pointers, so the
 * host and the click-through switch must outlive the menu.
 */
#include "ui/pet_menu.hpp"

#include "pet/pet_host.hpp"
#include "ui/click_through.hpp"
#include "ui/shell_timers.hpp"

#include <string>
#include <utility>

namespace velquin::ui
{

namespace
{

struct NamedEntry {
    const char* text;
    const char* name;
};

// The single actions and sequences of the "动作" submenu, in menu order.
constexpr NamedEntry kActions[] = {
    {"轻呼吸", "breathe"},
    {"眨眨眼", "blink"},
    {"开心一下", "happy"},
    {"挥挥手", "wave"},
    {"睡一会", "sleep"},
    {"点点头", "nod"},
    {"摇摇头", "shake"},
    {"歪头看看", "curious"},
    {"认真听", "listen"},
    {"害羞一下", "shy"},
    {"伸懒腰", "stretch"},
    {"走两步", "walk"},
};
// These names go to play_sequence, those above to play_action; an entry put in the other table
// would reach the wrong operation.
constexpr NamedEntry kSequences[] = {
    {"动作巡检", "patrol"},
    {"打招呼", "greet"},
    {"收到啦", "ack"},
    {"慢慢呼吸", "calm_breathe"},
    {"晚安", "goodnight"},
};

// The callback keeps the `text` pointer itself, not a copy, so callers must pass a string that
// outlives the action, such as a literal.
void add_entry(QMenu& menu, const char* text, std::function<void()> operation)
{
    QAction* action = menu.addAction(QString::fromUtf8(text));
    QObject::connect(
        action, &QAction::triggered, [text, operation = std::move(operation)] { run_guarded(text, operation); });
}

} // namespace

PetMenu build_pet_menu(PetHost& host, ClickThrough* click_through)
{
    PetMenu result;
    result.menu = std::make_unique<QMenu>();
    result.menu->setTearOffEnabled(false);
    QMenu& menu = *result.menu;
    PetHost* pet = &host;

    // While a reminder shows, its two answers come first.
    QAction* snooze = menu.addAction(QString::fromUtf8("稍后提醒（10分钟）"));
    QObject::connect(
        snooze, &QAction::triggered, [pet] { run_guarded("稍后提醒", [pet] { pet->snooze_reminder(); }); });
    QAction* known = menu.addAction(QString::fromUtf8("知道了"));
    QObject::connect(
        known, &QAction::triggered, [pet] { run_guarded("知道了", [pet] { pet->acknowledge_reminder(); }); });
    QAction* reminder_separator = menu.addSeparator();
    // Captures by value because the lambda outlives this function; the actions it points to belong
    // to the menu.
    const auto show_reminder_entries = [pet, snooze, known, reminder_separator] {
        const bool showing = pet->reminder_showing();
        snooze->setVisible(showing);
        known->setVisible(showing);
        reminder_separator->setVisible(showing);
    };
    show_reminder_entries();
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, show_reminder_entries);

    // "AI 对话" opens the chat input of the window: the conversation window, or else the entry box.
    add_entry(menu, "AI 对话", [pet] { pet->open_chat(); });
    add_entry(menu, "摸摸头", [pet] { pet->pat_head(); });

    QMenu* actions = menu.addMenu(QString::fromUtf8("动作"));
    result.action_menu = actions;
    for (const auto& entry : kActions) {
        const std::string name = entry.name;
        add_entry(*actions, entry.text, [pet, name] { pet->play_action(name); });
    }
    actions->addSeparator();
    add_entry(*actions, "随机互动", [pet] { pet->play_sequence("random"); });
    actions->addSeparator();
    for (const auto& entry : kSequences) {
        const std::string name = entry.name;
        add_entry(*actions, entry.text, [pet, name] { pet->play_sequence(name); });
    }

    add_entry(menu, "安静模式", [pet] { pet->quiet_mode(); });
    add_entry(menu, "陪伴模式", [pet] { pet->normal_mode(); });
    add_entry(menu, "活泼一下", [pet] { pet->lively_mode(); });
    add_entry(menu, "站好", [pet] { pet->stand_still(); });
    add_entry(menu, "回到屏幕内", [pet] { pet->bring_back_to_screen(); });
    if (click_through) {
        QAction* through = menu.addAction(QString::fromUtf8("鼠标穿透"));
        through->setCheckable(true);
        // Set before toggled is connected below, so building the menu does not call set.
        through->setChecked(click_through->on());
        // The tray or the panel may have changed the switch since the menu was last open.
        QObject::connect(&menu, &QMenu::aboutToShow, through, [through, click_through] {
            // If the mark differs from the switch, this emits toggled and so calls set with the
            // value already in force: after the tray turned it on, the entry goes from unchecked
            // to checked and set(true) runs while on() is already true.
            through->setChecked(click_through->on());
        });
        QObject::connect(through, &QAction::toggled, [click_through](bool on) {
            run_guarded("鼠标穿透", [click_through, on] { click_through->set(on); });
        });
    }
    add_entry(menu, "控制面板", [pet] { pet->open_control_panel(); });
    add_entry(menu, "退出", [pet] { pet->quit(); });
    // The QMenu stays at its heap address when the result is moved, so `action_menu` and the
    // pointers captured above remain valid.
    return result;
}

} // namespace velquin::ui
