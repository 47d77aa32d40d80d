// The interface language of the running application and the switch of every
// window between Japanese and English in place.
//
// Windows are built with Japanese texts and need no code of their own: the
// manager watches the events of the whole application. Whenever a widget is
// shown it treats the widget with all its descendants; in English mode a few
// change events treat a single widget again. A text that holds Japanese is
// replaced by its English form and the Japanese text is kept on the object
// (dynamic property "_brca_original_<key>" or the item data roles below); switching
// back to Japanese puts the kept texts back. Texts that no widget holds
// (painted captions, status-bar messages) go through `halvane::tr` where they
// are produced.
//
// Inside QObject subclasses call `halvane::tr`: an unqualified `tr` finds
// QObject::tr.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>

#include "common/language.h"
#include "common/ui/qt_tr.h"

class QAbstractItemView;
class QAction;
class QApplication;
class QComboBox;
class QEvent;
class QLabel;
class QListWidgetItem;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QTableWidgetItem;
class QTextEdit;
class QTranslator;
class QTreeWidgetItem;
class QWidget;

namespace halvane {

// Qt's own texts (standard buttons, file, colour, input and message
// dialogs, context menus, the names of keys in menus) in Japanese while it
// lives, for a program whose windows are Japanese alone and that has no
// language manager: the stand-alone propeller viewer and airfoil catalogue.
// Without Qt's Japanese translations on the system, Qt stays in English.
class QtJapaneseTexts {
public:
    QtJapaneseTexts();
    ~QtJapaneseTexts();
    QtJapaneseTexts(const QtJapaneseTexts&) = delete;
    QtJapaneseTexts& operator=(const QtJapaneseTexts&) = delete;
    // Whether the translations are in.
    bool loaded() const { return translator_ != nullptr; }

private:
    std::unique_ptr<QTranslator> translator_;
};

class LanguageManager : public QObject {
    Q_OBJECT

public:
    // Item data roles that hold the untranslated text and tool tip of an item.
    static constexpr int ROLE_ORIGINAL = Qt::UserRole + 473;
    static constexpr int ROLE_ORIGINAL_TIP = Qt::UserRole + 474;
    // Application property under which start-up stores the manager.
    static constexpr const char* APP_PROPERTY = "language_manager";
    // Property that other windows set on a read-only text view whose
    // document the manager must leave alone; `keep_user_text` sets it on any
    // widget or action whose own texts the user wrote.
    static constexpr const char* KEEP_TEXT_PROPERTY = "_brca_keep_text";
    // Item data role (bits of `KeepText`) that marks an item's text and/or
    // tool tip as the user's: the manager leaves them as they are.
    static constexpr int ROLE_KEEP = Qt::UserRole + 475;
    enum KeepText : int { KEEP_ITEM_TEXT = 1, KEEP_ITEM_TIP = 2, KEEP_ITEM_ALL = 3 };

    // Marks texts that hold what the user typed (the name of a stored
    // airframe, propeller, flight record or airfoil, a note, a label): they
    // are shown as typed in both languages. Fixed texts composed around such
    // a text are put through `halvane::tr` by the code that composes them.
    // On a widget: its window title, text, title and read-only document stay
    // (tool tips, status tips and hints are still translated). On an action:
    // its text, tool tip and status tip stay. On an item: what `keep` names.
    static void keep_user_text(QObject* object);
    static void keep_user_text(QTableWidgetItem* item, int keep = KEEP_ITEM_ALL);
    static void keep_user_text(QListWidgetItem* item, int keep = KEEP_ITEM_ALL);
    static void keep_user_text(QTreeWidgetItem* item, int column, int keep = KEEP_ITEM_ALL);
    static void keep_user_text(QComboBox* combo, int index);
    // Calls `compose` after every change of language, before the open
    // windows are treated (for a text composed of the user's text and fixed
    // texts); the calls end with `owner`.
    static void follow_language(QObject* owner, const std::function<void()>& compose);
    // Shows `marked` (fixed texts around parts marked with `user_part`)
    // composed in the current language, and again after every change of
    // language: the widget is marked as the user's and keeps the marked text
    // itself. On a text box, `lines` composes line by line (compose_lines).
    static void show_composed(QLabel* label, const QString& marked);
    static void show_composed(QPlainTextEdit* box, const QString& marked, bool lines = false);
    // The same for a window's title.
    static void show_composed_title(QWidget* window, const QString& marked);
    // Writes `marked` composed in the language on show into a label or a
    // read-only text view whose texts the program writes again later (a
    // result view given a note until the next result): the widget shows the
    // user's parts as typed and is composed again after a change of language
    // while it still shows the text written here. A text written over it
    // later is translated as any other.
    static void write_composed(QWidget* widget, const QString& marked);
    // A text composed of fixed texts and the user's: `user_part` marks a
    // part that the user typed, `compose` gives the whole in the current
    // language, the fixed texts translated as one text around the marked
    // parts, which come back as typed (the marks removed). Japanese mode
    // gives the text without its marks.
    static QString user_part(const QString& user);
    static QString compose(const QString& marked);
    // `compose` line by line, for a table laid out in blanks (the heads-up
    // ranking and readings): a line without fixed Japanese words keeps its
    // columns, where translating the whole would close up every run of blanks.
    static QString compose_lines(const QString& marked);
    // `text` (a message that quotes the user's text, an error naming a
    // chosen path) with every occurrence of `user` marked as the user's.
    static QString with_user_part(const QString& text, const QString& user);
    // An error about a chosen file with the path marked as the user's where
    // it names it, else the nearest folder of the path that it names (a
    // missing folder is reported by itself).
    static QString with_user_path(const QString& text, const QString& path);
    // with_user_path for an error that may name any of several chosen files
    // (the file read or the one written): the longest part of any of them
    // that it names is marked, so that a file named in full is never cut at
    // a folder it shares with another.
    static QString with_user_paths(const QString& text, const QStringList& paths);
    // `text` (a store's failure) with every path into the folder of the
    // store files (store_folder()) marked as the user's: the folder and the
    // program's own file name after it (ASCII letters, digits, ".", "_",
    // "-" and "/").
    static QString with_store_paths(const QString& text);
    // The user's text followed by a fixed ending ("の諸元を編集") in the
    // current language ("試作機 — Edit Specifications" in English).
    static QString user_text_then(const QString& user, const QString& fixed_ending);
    // A message box whose text may hold parts marked with `user_part`: the
    // text composed in the current language now and after every change of
    // language, the marked parts as typed; the manager leaves it alone.
    static void set_composed_text(QMessageBox* box, const QString& marked);
    // Writes a state on a progress bar ("完了 100 %", "未収束"; its %p, %v and
    // %m left for the bar to fill) in the language on show, the Japanese kept
    // as the manager keeps a text it translated: a later change of language
    // switches it, whichever language it was written in.
    static void show_state(QProgressBar* bar, const QString& japanese);
    // The same for a label that its window writes again and sizes to its
    // text at once (an overlay's caption placed at every relayout): the size
    // is taken from the text in the language on show.
    static void show_text(QLabel* label, const QString& japanese);

    // Parent and watched object: the application. Opens the settings store
    // (organisation and application "BrisaneCalvet").
    explicit LanguageManager(QApplication* app);
    ~LanguageManager() override;

    // Start-up: creates the manager, stores it as the application property
    // "language_manager" and applies the saved language.
    static LanguageManager* install(QApplication* app);
    // The manager stored in the application property; null when there is none.
    static LanguageManager* of_application();

    // Applies the stored "language" ("en" selects English, anything else
    // Japanese) without writing the store.
    void load();
    // "en" selects English, any other code Japanese; saves the code when
    // `save`; re-translates every open window and then emits language_changed.
    // False when the code was to be saved and the settings store could not
    // be written (the language is changed all the same, for this session).
    bool set_language(const QString& language, bool save = true);
    // The file of the settings store.
    QString settings_file() const { return settings_.fileName(); }
    // Treats every action reachable from the top-level widgets and every
    // visible widget; hidden widgets are treated when they are next shown.
    void refresh();
    // True while Qt's own Japanese translations (standard buttons, file,
    // colour and message dialogs) are installed: in Japanese, when the
    // system has them.
    bool qt_translations_loaded() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void language_changed(const QString& code);

private:
    friend struct LanguageManagerTestAccess;

    // The composers of follow_language kept now.
    static std::size_t _kept_followers();
    // Installs Qt's Japanese translations, or removes them.
    void use_qt_translations(bool japanese);
    // The English form of a text as an object shows it (with the blanks of
    // the original, for instance), from the bare form and the original;
    // null shows the bare form.
    using EnglishShown = QString (*)(QString english_text, const QString& original);
    void swap(QObject* obj, const char* key, const std::function<QString()>& get,
              const std::function<void(const QString&)>& set, bool users = false, EnglishShown shown = nullptr);
    void translate_widget(QWidget* widget);
    void translate_text_children(QWidget* widget);
    void translate_widget_steps(QWidget* widget);
    template <typename Spin>
    void translate_spin_texts(Spin* spin);
    void translate_tabs(QWidget* widget);
    void translate_text_view(QWidget* widget);
    void translate_rich_document(QTextEdit* edit);
    void translate_items(QWidget* widget);
    template <typename Item>
    void translate_item(Item* item);
    void translate_tree_item(QTreeWidgetItem* item, int column);
    void translate_tree_change(QTreeWidgetItem* item, int column);
    void translate_table_change(QTableWidgetItem* item);
    void translate_inserted_rows(QAbstractItemView* view);
    void translate_replaced_text(QWidget* view);
    void translate_action(QAction* action);
    void translate_subtree(QWidget* root);

    QApplication* app_;
    QSettings settings_;
    bool busy_ = false;
    QTranslator* qt_translator_ = nullptr;  // Qt's own Japanese texts; null in English
};

}  // namespace halvane
