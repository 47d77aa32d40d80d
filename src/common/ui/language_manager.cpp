#include "common/ui/language_manager.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <QTextFrame>
#include <QTreeWidget>
#include <QVariant>

#include <exception>
#include <memory>
#include <unordered_set>
#include <vector>

#include "common/data_location.h"
#include "common/stored_defaults.h"
#include "common/ui/logging.h"

namespace halvane {

namespace {

// Called from a catch block: a translation pass that threw is given up (the
// widget keeps the texts it had) and the reason goes to the log.
void log_failed_pass(const char* what) {
    try {
        throw;
    } catch (const std::exception& e) {
        qCWarning(lc_app) << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lc_app) << what << "failed";
    }
}

constexpr const char* ORIGINAL_PREFIX = "_brca_original_";
// On a tab's page widget: the untranslated text of the tab that holds it.
constexpr const char* TAB_ORIGINAL = "_brca_original_tab";
// On a read-only rich-text view: its untranslated document as HTML, and the
// plain text of the translated document that the manager wrote.
constexpr const char* RICH_ORIGINAL = "_brca_original_richtext";
constexpr const char* RICH_SHOWN = "_brca_shown_richtext";
constexpr const char* ACTION_HOOKED = "_brca_language_hooked";
constexpr const char* ITEMS_HOOKED = "_brca_language_items_hooked";
constexpr const char* MENU_HOOKED = "_brca_language_menu_hooked";
constexpr const char* ROWS_PENDING = "_brca_language_rows_pending";
constexpr const char* TEXT_HOOKED = "_brca_language_text_hooked";
constexpr const char* TEXT_PENDING = "_brca_language_text_pending";
// On a widget of write_composed: the marked text written, the text it shows
// for it, and whether it follows the language already.
constexpr const char* WRITTEN_MARKED = "_halvane_written_marked";
constexpr const char* WRITTEN_SHOWN = "_halvane_written_shown";
constexpr const char* WRITTEN_FOLLOWS = "_halvane_written_follows";

// Qt's Japanese catalogue (qt_ja, Debian's qt6-translations-l10n) with
// what it lacks or misspells among the texts of Qt's own that the windows
// show. Qt 6 names the types of the file dialogs' list ("Folder", "Drive")
// in a context of its own that the catalogue does not hold yet; it holds the
// same words under the file dialog's, where Qt 5 named them. And it spells
// the Backspace key "Backspae" in the menus' shortcuts (its other key names
// stay as on the keys: "Del", "Ins", "Esc").
class QtJapanese : public QTranslator {
public:
    using QTranslator::QTranslator;
    // Out of the application's list before the catalogue goes: the file
    // dialogs name their files' types on a thread of their own.
    ~QtJapanese() override {
        if (QCoreApplication::instance() != nullptr) QCoreApplication::removeTranslator(this);
    }

    bool load_catalogue() {
        return catalogue_.load(QStringLiteral("qt_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }

    bool isEmpty() const override { return catalogue_.isEmpty(); }

    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
        const QString own = catalogue_.translate(context, source, disambiguation, n);
        if (!context || !source) return own;
        if (own.isEmpty() && qstrcmp(context, "QAbstractFileIconProvider") == 0) {
            return catalogue_.translate("QFileDialog", source, nullptr, n);
        }
        if (qstrcmp(context, "QShortcut") == 0 && qstrcmp(source, "Backspace") == 0) return QStringLiteral("Backspace");
        return own;
    }

private:
    QTranslator catalogue_;
};

bool has_japanese(const QString& text) {
    return !text.isEmpty() && contains_japanese(text.toStdString());
}

QString english(const QString& text) {
    return QString::fromStdString(english_form(text.toStdString()));
}

// The English form of a text as an object shows it, from the bare form and
// the original (LanguageManager::EnglishShown).
using EnglishShown = QString (*)(QString english_text, const QString& original);

// Most texts show the English form bare.
QString as_is(QString english_text, const QString&) { return english_text; }

// A spin box's prefix or suffix shows its English form with the blanks that
// part the Japanese one from the number: the English form of " 枚" is
// "blades", which would read "2blades".
QString blanked_like(QString english_text, const QString& original) {
    qsizetype lead = 0;
    while (lead < original.size() && original[lead].isSpace()) ++lead;
    qsizetype trail = 0;
    while (trail < original.size() - lead && original[original.size() - 1 - trail].isSpace()) ++trail;
    if (lead > 0 && !(english_text.size() > 0 && english_text.front().isSpace())) english_text.prepend(original.left(lead));
    if (trail > 0 && !(english_text.size() > 0 && english_text.back().isSpace())) english_text.append(original.right(trail));
    return english_text;
}

// A text that Qt reads for a mnemonic (an action's, a button's, a group
// box's, a menu's or a tab's) shows an '&' of its English form that marks no
// letter doubled: "Linear & Extended" would show "Linear _Extended", the blank
// underlined, where the Japanese has the full-width "＆". A mnemonic such as
// the "&F" of "File (&F)" stays.
QString mnemonic_safe(QString english_text, const QString&) {
    for (qsizetype i = 0; i < english_text.size(); ++i) {
        if (english_text[i] != QLatin1Char('&')) continue;
        const bool marks = i + 1 < english_text.size() && english_text[i + 1].isLetterOrNumber();
        const bool doubled = i + 1 < english_text.size() && english_text[i + 1] == QLatin1Char('&');
        if (doubled) {
            ++i;
        } else if (!marks) {
            english_text.insert(i, QLatin1Char('&'));
            ++i;
        }
    }
    return english_text;
}

// Whether a kept Japanese text may be put back: only while the object still
// shows the English form that was written from it (as `shown` dresses it).
// A text that the owner set since then stays.
bool still_translated(const QString& current, const QVariant& saved, EnglishShown shown) {
    return current == shown(english(saved.toString()), saved.toString());
}

// One text kept beside its holder (an item's data role, a tab page's
// property): in English mode a Japanese text is kept and replaced by its
// English form, as `shown` dresses it; in Japanese mode a kept text is put
// back while the English form written from it is still shown, and then
// forgotten.
//
// A text marked as the user's is left as it is, unless it is one the
// program stored itself (a seeded design's name or note, a default label);
// one kept earlier still comes back.
template <class SetText, class Keep>
void swap_kept(const QString& text, const QVariant& saved, const SetText& set_text, const Keep& keep,
               bool users = false, EnglishShown shown = as_is) {
    if (users && !saved.isValid() && !is_stored_default_text(text.toStdString())) return;
    if (is_english()) {
        if (has_japanese(text)) {
            keep(QVariant(text));
            set_text(shown(halvane::tr(text), text));
        }
    } else if (saved.isValid()) {
        if (still_translated(text, saved, shown)) set_text(saved.toString());
        keep(QVariant());
    }
}

// Sets `flag` on obj and returns true when it was not set yet.
bool hook_once(QObject* obj, const char* flag) {
    if (obj->property(flag).toBool()) return false;
    obj->setProperty(flag, true);
    return true;
}

// A document that plain text could hold without losing anything: no
// tables, lists or block formatting, and no character formatting (links
// included).
bool is_plain_document(const QTextDocument* doc) {
    if (!doc->rootFrame()->childFrames().isEmpty()) return false;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block.textList() || !block.blockFormat().properties().isEmpty() ||
            !block.charFormat().properties().isEmpty()) {
            return false;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().properties().isEmpty()) return false;
        }
    }
    return true;
}

// Ends a pass: clears the re-entrance flag on every way out.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& busy_;
};

// Collects actions by identity in order of first insertion.
class ActionList {
public:
    void add(QAction* action) {
        if (!action || !seen_.insert(action).second) return;
        actions_.emplace_back(action);
    }
    void add(const QList<QAction*>& actions) {
        for (QAction* a : actions) add(a);
    }
    const std::vector<QPointer<QAction>>& items() const { return actions_; }

private:
    std::vector<QPointer<QAction>> actions_;
    std::unordered_set<QAction*> seen_;
};

}  // namespace

namespace {

// Texts composed of the user's text and fixed texts, composed again after
// every change of language.
struct Follower {
    QPointer<QObject> owner;
    std::function<void()> compose;
};
// Never destroyed: an owner destroyed during the program's exit still finds
// it.
std::vector<Follower>& followers() {
    static auto* list = new std::vector<Follower>;
    return *list;
}

// Drops the followers whose owners have gone, and those of `ending`.
void drop_ended_followers(const QObject* ending = nullptr) {
    std::erase_if(followers(), [ending](const Follower& f) { return f.owner.isNull() || f.owner.data() == ending; });
}

void compose_followers() {
    auto& list = followers();
    drop_ended_followers();
    // A composer may add followers: walk a copy.
    const std::vector<Follower> now = list;
    for (const Follower& f : now) {
        if (f.owner) f.compose();
    }
}

}  // namespace

void LanguageManager::keep_user_text(QObject* object) {
    if (object) object->setProperty(KEEP_TEXT_PROPERTY, true);
}

void LanguageManager::keep_user_text(QTableWidgetItem* item, int keep) {
    if (item) item->setData(ROLE_KEEP, item->data(ROLE_KEEP).toInt() | keep);
}

void LanguageManager::keep_user_text(QListWidgetItem* item, int keep) {
    if (item) item->setData(ROLE_KEEP, item->data(ROLE_KEEP).toInt() | keep);
}

void LanguageManager::keep_user_text(QTreeWidgetItem* item, int column, int keep) {
    if (item) item->setData(column, ROLE_KEEP, item->data(column, ROLE_KEEP).toInt() | keep);
}

void LanguageManager::keep_user_text(QComboBox* combo, int index) {
    if (!combo || index < 0 || index >= combo->count()) return;
    combo->setItemData(index, static_cast<int>(KEEP_ITEM_TEXT), ROLE_KEEP);
    // The first item added in English becomes the current one and is
    // treated at once, before the caller can mark it: it gets back the text
    // as typed.
    const QVariant original = combo->itemData(index, ROLE_ORIGINAL);
    if (original.isValid() && !is_stored_default_text(original.toString().toStdString())) {
        combo->setItemData(index, QVariant(), ROLE_ORIGINAL);
        combo->setItemText(index, original.toString());
    }
}

namespace {

// The marks around a user's part, and the stand-ins that hold the parts'
// places while the fixed texts are translated: private-use characters,
// which no table holds and no pass changes (the program's fixed texts hold
// none of them).
constexpr char16_t USER_OPEN = USER_PART_OPEN;
constexpr char16_t USER_CLOSE = USER_PART_CLOSE;
constexpr char16_t STAND_IN_FIRST = 0xE100;
constexpr char16_t STAND_IN_LAST = 0xF8FF;

bool is_mark(QChar c) {
    const char16_t u = c.unicode();
    return u == USER_OPEN || u == USER_CLOSE || (u >= STAND_IN_FIRST && u <= STAND_IN_LAST);
}

}  // namespace

QString LanguageManager::user_part(const QString& user) {
    // One marking for model code and windows alike.
    return QString::fromStdString(halvane::user_part(user.toStdString()));
}

QString LanguageManager::compose(const QString& marked) {
    QStringList parts;
    QString fixed;
    qsizetype i = 0;
    while (i < marked.size()) {
        const QChar c = marked.at(i);
        if (c.unicode() == USER_OPEN) {
            qsizetype end = marked.indexOf(QChar(USER_CLOSE), i + 1);
            if (end < 0) end = marked.size();
            const QString part = marked.mid(i + 1, end - i - 1);
            if (is_stored_default_text(part.toStdString())) {
                fixed += part;  // the program's own wording (a seeded name): translated
            } else if (parts.size() <= STAND_IN_LAST - STAND_IN_FIRST) {
                fixed += QChar(static_cast<char16_t>(STAND_IN_FIRST + parts.size()));
                parts << part;
            } else {
                fixed += part;  // beyond thousands of parts: treated as fixed text
            }
            i = end + 1;
            continue;
        }
        if (!is_mark(c)) fixed += c;
        ++i;
    }
    QString out = halvane::tr(fixed);
    if (is_english() && !parts.isEmpty() && parts.size() <= 9) {
        // A sentence written with %1, %2 ... in the users' places (filled
        // with .arg) is one whole text of the table: looked up as such, its
        // placeholders numbered in the order the parts stand.
        QString sentence = fixed;
        for (qsizetype k = 0; k < parts.size(); ++k) {
            sentence.replace(QChar(static_cast<char16_t>(STAND_IN_FIRST + k)), QStringLiteral("%") + QString::number(k + 1));
        }
        if (is_whole_text_entry(sentence.toStdString())) {
            out = halvane::tr(sentence);
            for (qsizetype k = 0; k < parts.size(); ++k) {
                out.replace(QStringLiteral("%") + QString::number(k + 1), QChar(static_cast<char16_t>(STAND_IN_FIRST + k)));
            }
        }
    }
    QString result;
    result.reserve(out.size());
    for (const QChar c : out) {
        const char16_t u = c.unicode();
        if (u >= STAND_IN_FIRST && u <= STAND_IN_LAST) {
            const qsizetype slot = u - STAND_IN_FIRST;
            if (slot < parts.size()) result += parts.at(slot);
        } else {
            result += c;
        }
    }
    return result;
}

QString LanguageManager::compose_lines(const QString& marked) {
    QStringList lines = marked.split(QLatin1Char('\n'));
    for (QString& line : lines) line = compose(line);
    return lines.join(QLatin1Char('\n'));
}

QString LanguageManager::with_user_part(const QString& text, const QString& user) {
    if (user.isEmpty()) return text;
    return text.split(user).join(user_part(user));
}

QString LanguageManager::with_user_path(const QString& text, const QString& path) {
    return with_user_paths(text, {path});
}

QString LanguageManager::with_user_paths(const QString& text, const QStringList& paths) {
    QString named;
    for (const QString& path : paths) {
        for (QString part = path; part.size() > named.size();) {
            if (text.contains(part)) {
                named = part;
                break;
            }
            const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
            if (slash <= 0) break;
            part.truncate(slash);
        }
    }
    return named.isEmpty() ? text : with_user_part(text, named);
}

QString LanguageManager::with_store_paths(const QString& text) {
    const QString folder = QString::fromStdString(store_folder().string());
    if (folder.isEmpty()) return text;
    const auto in_file_name = [](QChar c) {
        return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == '.' || c == '_' || c == '-' || c == '/');
    };
    QString marked;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(folder); at >= 0; at = text.indexOf(folder, from)) {
        qsizetype end = at + folder.size();
        while (end < text.size() && in_file_name(text.at(end))) ++end;
        marked += text.mid(from, at - from) + user_part(text.mid(at, end - at));
        from = end;
    }
    return marked + text.mid(from);
}

QString LanguageManager::user_text_then(const QString& user, const QString& fixed_ending) {
    return compose(user_part(user) + fixed_ending);
}

void LanguageManager::set_composed_text(QMessageBox* box, const QString& marked) {
    if (!box) return;
    box->setText(compose(marked));
    // The box's text label: translated whole it would lose the user's parts.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) keep_user_text(label);
    QPointer<QMessageBox> b(box);
    follow_language(box, [b, marked] {
        if (b) b->setText(compose(marked));
    });
}

namespace {

// Shows `japanese` through `set` in the language on show; in English the
// Japanese is kept under `key` as swap_kept keeps it, so that the manager
// puts it back on a switch to Japanese.
template <class Set>
void show_kept(QObject* object, const char* key, const QString& japanese, const Set& set) {
    const QByteArray kept = QByteArray(ORIGINAL_PREFIX) + key;
    if (is_english() && has_japanese(japanese)) {
        object->setProperty(kept.constData(), japanese);
        set(halvane::tr(japanese));
    } else {
        object->setProperty(kept.constData(), QVariant());
        set(japanese);
    }
}

}  // namespace

void LanguageManager::show_state(QProgressBar* bar, const QString& japanese) {
    if (bar) show_kept(bar, "format", japanese, [bar](const QString& t) { bar->setFormat(t); });
}

void LanguageManager::show_text(QLabel* label, const QString& japanese) {
    if (label) show_kept(label, "text", japanese, [label](const QString& t) { label->setText(t); });
}

void LanguageManager::follow_language(QObject* owner, const std::function<void()>& compose) {
    if (!owner || !compose) return;
    followers().push_back({QPointer<QObject>(owner), compose});
    // The composer goes with its owner, not only at the next change of
    // language: a session that keeps its language would otherwise keep those
    // of every window it ever closed.
    QObject::connect(owner, &QObject::destroyed, [](QObject* ending) { drop_ended_followers(ending); });
}

std::size_t LanguageManager::_kept_followers() { return followers().size(); }

namespace {

// The marked text a widget of show_composed shows, kept on the widget.
constexpr const char* COMPOSED_PROPERTY = "_halvane_composed_marked";
// The marked title of a window of show_composed_title.
constexpr const char* COMPOSED_TITLE_PROPERTY = "_halvane_composed_title";

// Keeps `marked` on `widget` and shows it through `show`; the first time,
// marks the widget as the user's and follows the language with `show`.
template <class Show>
void show_marked_on(QWidget* widget, const QString& marked, const Show& show,
                    const char* property = COMPOSED_PROPERTY) {
    if (!widget) return;
    const bool first = !widget->property(property).isValid();
    widget->setProperty(property, marked);
    if (first) {
        LanguageManager::keep_user_text(widget);
        LanguageManager::follow_language(widget, [widget, show, property] { show(widget->property(property).toString()); });
    }
    show(marked);
}

}  // namespace

void LanguageManager::show_composed(QLabel* label, const QString& marked) {
    show_marked_on(label, marked, [label](const QString& text) { label->setText(compose(text)); });
}

void LanguageManager::show_composed(QPlainTextEdit* box, const QString& marked, bool lines) {
    show_marked_on(box, marked,
                   [box, lines](const QString& text) { box->setPlainText(lines ? compose_lines(text) : compose(text)); });
}

void LanguageManager::show_composed_title(QWidget* window, const QString& marked) {
    show_marked_on(
        window, marked, [window](const QString& text) { window->setWindowTitle(compose(text)); },
        COMPOSED_TITLE_PROPERTY);
}

namespace {

// The text of a label or text view that write_composed writes; null for
// another widget.
QString written_text(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return plain->toPlainText();
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) return rich->toPlainText();
    return QString();
}

// Whether `widget` still shows what write_composed wrote on it.
bool shows_written(const QWidget* widget, const QString& current) {
    const QVariant shown = widget->property(WRITTEN_SHOWN);
    return shown.isValid() && shown.toString() == current;
}

// Writes the marked text composed in the language on show.
void write_marked(QWidget* widget, const QString& marked) {
    const QString text = LanguageManager::compose(marked);
    // Kept before the write, which the language manager may see at once.
    widget->setProperty(WRITTEN_MARKED, marked);
    widget->setProperty(WRITTEN_SHOWN, text);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setProperty((QByteArray(ORIGINAL_PREFIX) + "text").constData(), QVariant());
        label->setText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->setProperty((QByteArray(ORIGINAL_PREFIX) + "plaintext").constData(), QVariant());
        plain->setPlainText(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        rich->setProperty((QByteArray(ORIGINAL_PREFIX) + "plaintext").constData(), QVariant());
        rich->setProperty(RICH_ORIGINAL, QVariant());
        rich->setProperty(RICH_SHOWN, QVariant());
        rich->setPlainText(text);
    }
}

}  // namespace

void LanguageManager::write_composed(QWidget* widget, const QString& marked) {
    if (!qobject_cast<QLabel*>(widget) && !qobject_cast<QPlainTextEdit*>(widget) && !qobject_cast<QTextEdit*>(widget)) {
        return;
    }
    write_marked(widget, marked);
    if (widget->property(WRITTEN_FOLLOWS).toBool()) return;
    widget->setProperty(WRITTEN_FOLLOWS, true);
    follow_language(widget, [widget] {
        // A text written since is the owner's: the manager treats it.
        if (!shows_written(widget, written_text(widget))) return;
        write_marked(widget, widget->property(WRITTEN_MARKED).toString());
    });
}

LanguageManager::LanguageManager(QApplication* app)
    : QObject(app), app_(app), settings_("BrisaneCalvet", "BrisaneCalvet") {
    app_->installEventFilter(this);
}

LanguageManager::~LanguageManager() {
    if (!app_) return;
    app_->removeEventFilter(this);
    // Readers of the application property must never find a dead manager.
    if (app_->property(APP_PROPERTY).value<QObject*>() == this) {
        app_->setProperty(APP_PROPERTY, QVariant());
    }
}

LanguageManager* LanguageManager::install(QApplication* app) {
    auto* manager = new LanguageManager(app);
    app->setProperty(APP_PROPERTY, QVariant::fromValue<QObject*>(manager));
    manager->load();
    return manager;
}

LanguageManager* LanguageManager::of_application() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    return qobject_cast<LanguageManager*>(app->property(APP_PROPERTY).value<QObject*>());
}

void LanguageManager::load() {
    set_language(settings_.value("language", QString(LANG_JA.data())).toString(), false);
}

bool LanguageManager::set_language(const QString& language, bool save) {
    const QString code = language == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("ja");
    set_current_language(code.toStdString());
    use_qt_translations(code == QLatin1String("ja"));
    bool saved = true;
    if (save) {
        // Written and judged through a settings object of its own: QSettings
        // keeps the first problem it met for good (a damaged file read at
        // start, a write refused earlier), so the manager's own could neither
        // tell this write's failure nor its success. A damaged file that is
        // written over anew is a success.
        QSettings store(settings_.organizationName(), settings_.applicationName());
        store.setValue("language", code);
        store.sync();
        saved = store.status() != QSettings::AccessError && store.isWritable();
    }
    compose_followers();
    refresh();
    emit language_changed(code);
    return saved;
}

QtJapaneseTexts::QtJapaneseTexts() {
    auto translator = std::make_unique<QtJapanese>();
    if (!translator->load_catalogue()) return;
    QCoreApplication::installTranslator(translator.get());
    translator_ = std::move(translator);
}

QtJapaneseTexts::~QtJapaneseTexts() = default;

bool LanguageManager::qt_translations_loaded() const { return qt_translator_ != nullptr; }

void LanguageManager::use_qt_translations(bool japanese) {
    if (japanese == qt_translations_loaded()) return;
    if (japanese) {
        auto* translator = new QtJapanese(this);
        // qt_ja is the catalogue of all of Qt's own modules (Debian's
        // qt6-translations-l10n); without it Qt stays in English.
        if (!translator->load_catalogue()) {
            delete translator;
            return;
        }
        QCoreApplication::installTranslator(translator);
        qt_translator_ = translator;
    } else {
        QCoreApplication::removeTranslator(qt_translator_);
        delete qt_translator_;
        qt_translator_ = nullptr;
    }
    // Open windows retranslate Qt's texts on the posted language-change
    // events; they are handled now, so that the refresh that follows sees
    // Qt's texts in the new language.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

bool LanguageManager::eventFilter(QObject* watched, QEvent* event) {
    if (busy_ || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::Show:
            translate_subtree(widget);
            break;
        case QEvent::LayoutRequest:
            if (is_english()) {
                translate_widget(widget);
                translate_text_children(widget);
            }
            break;
        case QEvent::UpdateRequest:
        case QEvent::WindowTitleChange:
        case QEvent::ToolTipChange:
            if (is_english()) translate_widget(widget);
            break;
        default:
            break;
    }
    return false;
}

void LanguageManager::swap(QObject* obj, const char* key, const std::function<QString()>& get,
                           const std::function<void(const QString&)>& set, bool users, EnglishShown shown) {
    QPointer<QObject> guard(obj);
    const QByteArray name = QByteArray(ORIGINAL_PREFIX) + key;
    const QString current = get();
    if (!guard) return;
    // Putting a text back may destroy the object: keep only while it lives.
    swap_kept(
        current, obj->property(name.constData()), set,
        [&](const QVariant& kept) {
            if (guard) obj->setProperty(name.constData(), kept);
        },
        users, shown ? shown : as_is);
}

void LanguageManager::translate_text_children(QWidget* widget) {
    // A label or button given a new text while its window is shown asks its
    // parent for a new layout (the repaint it also asks for goes to the
    // window, not to it): its parent's layout request is where the new text
    // is seen.
    std::vector<QPointer<QWidget>> texts;
    for (QObject* child : widget->children()) {
        if (qobject_cast<QLabel*>(child) || qobject_cast<QAbstractButton*>(child) || qobject_cast<QGroupBox*>(child)) {
            texts.emplace_back(static_cast<QWidget*>(child));
        }
    }
    for (const QPointer<QWidget>& child : texts) {
        if (child && child->isVisible()) translate_widget(child);
    }
}

void LanguageManager::translate_widget(QWidget* widget) {
    if (busy_ || !widget) return;
    BusyScope scope(busy_);
    try {
        translate_widget_steps(widget);
    } catch (...) {
        // A failed pass ends here; the next event is handled normally.
        log_failed_pass("translating a window");
    }
}

void LanguageManager::translate_widget_steps(QWidget* widget) {
    QPointer<QWidget> w(widget);
    // A widget that holds the user's text keeps its title and text; its
    // hints are fixed texts and follow the language.
    const bool kept = widget->property(KEEP_TEXT_PROPERTY).toBool();
    swap(widget, "windowtitle", [&] { return w ? w->windowTitle() : QString(); },
         [&](const QString& t) { if (w) w->setWindowTitle(t); }, kept);
    swap(widget, "tooltip", [&] { return w ? w->toolTip() : QString(); },
         [&](const QString& t) { if (w) w->setToolTip(t); });
    swap(widget, "statustip", [&] { return w ? w->statusTip() : QString(); },
         [&](const QString& t) { if (w) w->setStatusTip(t); });
    if (!w) return;

    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // A text of write_composed holds the user's parts as typed.
        if (shows_written(label, label->text())) return;
        swap(label, "text", [&] { return w ? label->text() : QString(); },
             [&](const QString& t) { if (w) label->setText(t); }, kept);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        swap(button, "text", [&] { return w ? button->text() : QString(); },
             [&](const QString& t) { if (w) button->setText(t); }, kept, mnemonic_safe);
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        swap(box, "title", [&] { return w ? box->title() : QString(); },
             [&](const QString& t) { if (w) box->setTitle(t); }, kept, mnemonic_safe);
    } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
        swap(menu, "menutitle", [&] { return w ? menu->title() : QString(); },
             [&](const QString& t) { if (w) menu->setTitle(t); }, kept, mnemonic_safe);
        if (w && hook_once(menu, MENU_HOOKED)) {
            QPointer<QMenu> m(menu);
            connect(menu, &QMenu::aboutToShow, this, [this, m] {
                if (m) translate_subtree(m);
            });
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        swap(edit, "placeholder", [&] { return w ? edit->placeholderText() : QString(); },
             [&](const QString& t) { if (w) edit->setPlaceholderText(t); });
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        translate_spin_texts(spin);
    } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(widget)) {
        translate_spin_texts(dspin);
    } else if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
        // A state written on the bar ("完了 100 %", "未収束"); its %p, %v and
        // %m stay for the bar to fill.
        swap(bar, "format", [&] { return w ? bar->format() : QString(); },
             [&](const QString& t) { if (w) bar->setFormat(t); });
    } else if (qobject_cast<QTabWidget*>(widget)) {
        translate_tabs(widget);
    } else if (qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget)) {
        translate_text_view(widget);
    }
    if (w) translate_items(widget);
}

template <typename Spin>
void LanguageManager::translate_spin_texts(Spin* spin) {
    // The value itself is never touched.
    QPointer<Spin> s(spin);
    swap(spin, "prefix", [&] { return s ? s->prefix() : QString(); },
         [&](const QString& t) { if (s) s->setPrefix(t); }, false, blanked_like);
    swap(spin, "suffix", [&] { return s ? s->suffix() : QString(); },
         [&](const QString& t) { if (s) s->setSuffix(t); }, false, blanked_like);
    swap(spin, "specialvaluetext", [&] { return s ? s->specialValueText() : QString(); },
         [&](const QString& t) { if (s) s->setSpecialValueText(t); });
}

void LanguageManager::translate_tabs(QWidget* widget) {
    auto* tabs = static_cast<QTabWidget*>(widget);
    // The kept text sits on the tab's page, so it follows the tab when tabs
    // are moved, inserted or removed.
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget* page = tabs->widget(i);
        if (!page) continue;
        swap_kept(tabs->tabText(i), page->property(TAB_ORIGINAL),
                  [&](const QString& t) { tabs->setTabText(i, t); },
                  [&](const QVariant& kept) { page->setProperty(TAB_ORIGINAL, kept); }, false, mnemonic_safe);
    }
}

void LanguageManager::translate_text_view(QWidget* widget) {
    QPointer<QWidget> w(widget);
    // The hint shown while the view is empty, also over a log whose text is kept.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        swap(plain, "placeholder", [&] { return w ? plain->placeholderText() : QString(); },
             [&](const QString& t) { if (w) plain->setPlaceholderText(t); });
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        swap(rich, "placeholder", [&] { return w ? rich->placeholderText() : QString(); },
             [&](const QString& t) { if (w) rich->setPlaceholderText(t); });
    }
    if (!w || widget->property(KEEP_TEXT_PROPERTY).toBool()) return;
    if (hook_once(widget, TEXT_HOOKED)) translate_replaced_text(widget);
    // A text of write_composed holds the user's parts as typed; a later
    // text written over it is treated.
    if (shows_written(widget, written_text(widget))) return;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        if (!plain->isReadOnly()) return;
        swap(plain, "plaintext", [&] { return w ? plain->toPlainText() : QString(); },
             [&](const QString& t) { if (w) plain->setPlainText(t); });
        return;
    }
    auto* edit = static_cast<QTextEdit*>(widget);
    if (!edit->isReadOnly()) return;
    auto plain_swap = [&] {
        swap(edit, "plaintext", [&] { return w ? edit->toPlainText() : QString(); },
             [&](const QString& t) { if (w) edit->setPlainText(t); });
    };
    if (is_english()) {
        if (!has_japanese(edit->toPlainText())) return;
        // A formatted document keeps its formatting and links: only its
        // pieces of text are translated.
        if (is_plain_document(edit->document())) {
            plain_swap();
        } else {
            translate_rich_document(edit);
        }
        return;
    }
    plain_swap();
    if (!w) return;
    const QVariant saved = edit->property(RICH_ORIGINAL);
    if (saved.isValid()) {
        if (edit->toPlainText() == edit->property(RICH_SHOWN).toString()) {
            edit->setHtml(saved.toString());
        }
        if (w) {
            edit->setProperty(RICH_ORIGINAL, QVariant());
            edit->setProperty(RICH_SHOWN, QVariant());
        }
    }
}

void LanguageManager::translate_rich_document(QTextEdit* edit) {
    QTextDocument* doc = edit->document();
    const QString original = doc->toHtml();
    struct Piece {
        int position;
        int length;
        QString text;
        QTextCharFormat format;
    };
    std::vector<Piece> pieces;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (has_japanese(fragment.text())) {
                pieces.push_back({fragment.position(), fragment.length(), fragment.text(),
                                  fragment.charFormat()});
            }
        }
    }
    // From the end backwards, so that earlier positions stay valid.
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        // tr trims its result: keep the blanks around the piece so that it
        // still joins its neighbours.
        const QString& text = it->text;
        qsizetype lead = 0;
        while (lead < text.size() && text.at(lead).isSpace()) ++lead;
        qsizetype trail = 0;
        while (trail < text.size() - lead && text.at(text.size() - 1 - trail).isSpace()) ++trail;
        // A <br> is a line separator in the document; tr knows lines by
        // their line feeds (a middle dot opening one is a bullet).
        QString piece = text.mid(lead, text.size() - lead - trail);
        piece.replace(QChar::LineSeparator, QLatin1Char('\n'));
        QString english = halvane::tr(piece);
        english.replace(QLatin1Char('\n'), QChar::LineSeparator);
        const QString translated = text.left(lead) + english + text.right(trail);
        cursor.setPosition(it->position);
        cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
        cursor.insertText(translated, it->format);
    }
    cursor.endEditBlock();
    edit->setProperty(RICH_ORIGINAL, original);
    edit->setProperty(RICH_SHOWN, edit->toPlainText());
}

template <typename Item>
void LanguageManager::translate_item(Item* item) {
    if (!item) return;
    const int keep = item->data(ROLE_KEEP).toInt();
    swap_kept(item->text(), item->data(ROLE_ORIGINAL), [&](const QString& t) { item->setText(t); },
              [&](const QVariant& kept) { item->setData(ROLE_ORIGINAL, kept); }, (keep & KEEP_ITEM_TEXT) != 0);
    swap_kept(item->toolTip(), item->data(ROLE_ORIGINAL_TIP), [&](const QString& t) { item->setToolTip(t); },
              [&](const QVariant& kept) { item->setData(ROLE_ORIGINAL_TIP, kept); }, (keep & KEEP_ITEM_TIP) != 0);
}

void LanguageManager::translate_tree_item(QTreeWidgetItem* item, int column) {
    const int keep = item->data(column, ROLE_KEEP).toInt();
    swap_kept(item->text(column), item->data(column, ROLE_ORIGINAL),
              [&](const QString& t) { item->setText(column, t); },
              [&](const QVariant& kept) { item->setData(column, ROLE_ORIGINAL, kept); }, (keep & KEEP_ITEM_TEXT) != 0);
    swap_kept(item->toolTip(column), item->data(column, ROLE_ORIGINAL_TIP),
              [&](const QString& t) { item->setToolTip(column, t); },
              [&](const QVariant& kept) { item->setData(column, ROLE_ORIGINAL_TIP, kept); }, (keep & KEEP_ITEM_TIP) != 0);
}

void LanguageManager::translate_items(QWidget* widget) {
    QPointer<QWidget> w(widget);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        for (int i = 0; i < combo->count(); ++i) {
            swap_kept(combo->itemText(i), combo->itemData(i, ROLE_ORIGINAL),
                      [&](const QString& t) { combo->setItemText(i, t); },
                      [&](const QVariant& kept) { combo->setItemData(i, kept, ROLE_ORIGINAL); },
                      (combo->itemData(i, ROLE_KEEP).toInt() & KEEP_ITEM_TEXT) != 0);
        }
        if (w && hook_once(combo, ITEMS_HOOKED)) {
            QPointer<QComboBox> c(combo);
            if (combo->model()) {
                connect(combo->model(), &QAbstractItemModel::dataChanged, this, [this, c] {
                    if (c) translate_widget(c);
                });
            }
            connect(combo, &QComboBox::currentIndexChanged, this, [this, c] {
                if (!c) return;
                QWidget* parent = c->parentWidget();
                translate_subtree(parent ? parent : c.data());
            });
        }
    } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        std::vector<QTreeWidgetItem*> stack;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) stack.push_back(tree->topLevelItem(i));
        const int columns = tree->columnCount();
        while (!stack.empty()) {
            QTreeWidgetItem* item = stack.back();
            stack.pop_back();
            for (int c = 0; c < item->childCount(); ++c) stack.push_back(item->child(c));
            for (int c = 0; c < columns; ++c) translate_tree_item(item, c);
        }
        if (QTreeWidgetItem* header = tree->headerItem()) {
            for (int c = 0; c < columns; ++c) translate_tree_item(header, c);
        }
        if (hook_once(tree, ITEMS_HOOKED)) {
            connect(tree, &QTreeWidget::itemChanged, this,
                    [this](QTreeWidgetItem* item, int column) { translate_tree_change(item, column); });
            translate_inserted_rows(tree);
        }
    } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) translate_item(table->item(r, c));
        }
        for (int c = 0; c < table->columnCount(); ++c) translate_item(table->horizontalHeaderItem(c));
        for (int r = 0; r < table->rowCount(); ++r) translate_item(table->verticalHeaderItem(r));
        if (hook_once(table, ITEMS_HOOKED)) {
            connect(table, &QTableWidget::itemChanged, this,
                    [this](QTableWidgetItem* item) { translate_table_change(item); });
            translate_inserted_rows(table);
        }
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        for (int i = 0; i < list->count(); ++i) translate_item(list->item(i));
        if (hook_once(list, ITEMS_HOOKED)) translate_inserted_rows(list);
    }
}

void LanguageManager::translate_inserted_rows(QAbstractItemView* view) {
    // Rows added to a view on screen (a tree rebuilt after an edit) and
    // header labels set anew (a station table given a column more) are
    // treated once the rebuild is over: one pass for all of them.
    QPointer<QAbstractItemView> v(view);
    const auto pass_later = [this, v] {
        if (!v || !is_english() || v->property(ROWS_PENDING).toBool()) return;
        v->setProperty(ROWS_PENDING, true);
        QTimer::singleShot(0, this, [this, v] {
            if (!v) return;
            v->setProperty(ROWS_PENDING, false);
            if (is_english()) translate_widget(v);
        });
    };
    connect(view->model(), &QAbstractItemModel::rowsInserted, this, pass_later);
    connect(view->model(), &QAbstractItemModel::headerDataChanged, this, pass_later);
    // A table refilled in place (a record list listed again with no rows
    // more) with its signals blocked tells of its new items only through its
    // model: its own itemChanged, which treats a cell at once, is silent.
    // Such changes get the same one pass; the pass's own writes, and changes
    // the table tells of, never ask for one.
    if (qobject_cast<QTableWidget*>(view)) {
        connect(view->model(), &QAbstractItemModel::dataChanged, this, [this, v, pass_later] {
            if (!busy_ && v && v->signalsBlocked()) pass_later();
        });
    }
}

void LanguageManager::translate_replaced_text(QWidget* view) {
    // A result written into a view on screen tells neither the view nor its
    // parent: its document does. A text replaced from its start is treated
    // once the event loop is back; lines appended to a log are left alone,
    // so a long log is not translated again at every line.
    QTextDocument* document = nullptr;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(view)) document = plain->document();
    if (auto* rich = qobject_cast<QTextEdit*>(view)) document = rich->document();
    if (!document) return;
    QPointer<QWidget> v(view);
    connect(document, &QTextDocument::contentsChange, this, [this, v](int position, int, int) {
        if (!v || position != 0 || !is_english() || v->property(TEXT_PENDING).toBool()) return;
        v->setProperty(TEXT_PENDING, true);
        QTimer::singleShot(0, this, [this, v] {
            if (!v) return;
            v->setProperty(TEXT_PENDING, false);
            if (is_english() && v->isVisible()) translate_widget(v);
        });
    });
}

void LanguageManager::translate_tree_change(QTreeWidgetItem* item, int column) {
    if (busy_ || !is_english() || !item) return;
    BusyScope scope(busy_);
    try {
        translate_tree_item(item, column);
    } catch (...) {
        log_failed_pass("translating a tree row");
    }
}

void LanguageManager::translate_table_change(QTableWidgetItem* item) {
    if (busy_ || !is_english() || !item) return;
    BusyScope scope(busy_);
    try {
        translate_item(item);
    } catch (...) {
        log_failed_pass("translating a table cell");
    }
}

void LanguageManager::translate_action(QAction* action) {
    if (busy_ || !action) return;
    BusyScope scope(busy_);
    try {
        QPointer<QAction> a(action);
        const bool kept = action->property(KEEP_TEXT_PROPERTY).toBool();
        swap(action, "text", [&] { return a ? a->text() : QString(); },
             [&](const QString& t) { if (a) a->setText(t); }, kept, mnemonic_safe);
        if (!a) return;
        swap(action, "tooltip", [&] { return a ? a->toolTip() : QString(); },
             [&](const QString& t) { if (a) a->setToolTip(t); }, kept);
        if (!a) return;
        swap(action, "statustip", [&] { return a ? a->statusTip() : QString(); },
             [&](const QString& t) { if (a) a->setStatusTip(t); }, kept);
        if (!a) return;
        if (hook_once(action, ACTION_HOOKED)) {
            connect(action, &QAction::changed, this, [this, a] {
                if (a) translate_action(a);
            });
        }
    } catch (...) {
    }
}

void LanguageManager::translate_subtree(QWidget* root) {
    if (!root) return;
    std::vector<QPointer<QWidget>> widgets;
    widgets.emplace_back(root);
    for (QWidget* child : root->findChildren<QWidget*>()) widgets.emplace_back(child);

    // Every action among the descendants of a listed widget is also a
    // descendant of root, so root's search covers them all.
    ActionList actions;
    actions.add(root->actions());
    actions.add(root->findChildren<QAction*>());
    for (const auto& w : widgets) {
        if (!w) continue;
        translate_widget(w);
        if (!w) continue;
        actions.add(w->actions());
        if (auto* menu = qobject_cast<QMenu*>(w.data())) actions.add(menu->menuAction());
    }
    for (const auto& a : actions.items()) {
        if (a) translate_action(a);
    }
}

void LanguageManager::refresh() {
    std::vector<QPointer<QWidget>> visible;
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->isVisible()) visible.emplace_back(w);
    }
    ActionList actions;
    actions.add(app_->findChildren<QAction*>());
    for (QWidget* top : QApplication::topLevelWidgets()) {
        actions.add(top->actions());
        actions.add(top->findChildren<QAction*>());
        if (auto* menu = qobject_cast<QMenu*>(top)) actions.add(menu->menuAction());
    }
    for (const auto& a : actions.items()) {
        if (a) translate_action(a);
    }
    for (const auto& w : visible) {
        if (w) translate_widget(w);
    }
}

}  // namespace halvane
