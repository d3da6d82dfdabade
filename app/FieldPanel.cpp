/*
 * Draws a window's field labels and read-only boxes in one widget and still shows each to
 * accessibility tools as an element of its own. The items live in m_items in the order added, and
 * an item's index is its identity everywhere. The constructor installs, once per process, a
 * factory that gives each panel a FieldPanelAccessible. That interface lists the panel's child
 * widgets first and then its items, creating and registering an ItemAccessible per item on first
 * request. SetText repaints one box and reports the change to those tools. The panel's destructor
 * removes its interface before the items are destroyed.
 */
#include "app/FieldPanel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <vector>

namespace telk {
namespace {

// A text box shows control characters as blanks rather than as missing-glyph boxes; a tab
// moves to the next tab stop.
QString Shown(const QString& text) {
    // Each character is replaced one for one, so offsets into the shown text match offsets into
    // the stored text; characterRect and offsetAtPoint rely on this.
    QString shown = text;
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t')) c = QLatin1Char(' ');
    return shown;
}

// The part of an item its text is drawn in.
QRect TextArea(const FieldPanel::Item& item) {
    // A box's text is inset by kTextIndent on each side and one pixel top and bottom. For example,
    // a box at x 10, width 100, height 21 draws its text from x 13 in an area 94 wide and 19 high.
    // A label uses its whole place.
    return item.kind == FieldPanel::Kind::Box
               ? item.place.adjusted(FieldPanel::kTextIndent, 1, -FieldPanel::kTextIndent, -1)
               : item.place;
}

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

using Relations = QList<QPair<QAccessibleInterface*, QAccessible::Relation>>;

// One label or box of a panel, as accessibility tools see it. It lives in Qt's accessibility
// cache, owned by the panel's own interface, and turns invalid with the panel.
class ItemAccessible final : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    // The panel is held through a QPointer, so deleting the panel makes the element invalid
    // instead of leaving a dangling pointer.
    ItemAccessible(FieldPanel* panel, int item) : m_panel(panel), m_item(item) {}

    int Index() const { return m_item; }
    const FieldPanel* Panel() const { return m_panel; }

    // The index is checked against the current count because ItemAt throws for an index out of
    // range.
    bool isValid() const override { return !m_panel.isNull() && m_item < m_panel->ItemCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_panel ? m_panel->window()->windowHandle() : nullptr;
    }
    Relations relations(QAccessible::Relation match) const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return m_panel ? QAccessible::queryAccessibleInterface(m_panel.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    // A box is named by its control name and its text is its value; a label's caption is its name
    // and it has no value.
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        const FieldPanel::Item& item = Item();
        const bool isBox = item.kind == FieldPanel::Kind::Box;
        switch (t) {
            case QAccessible::Name:
                return isBox ? item.name : item.text;
            case QAccessible::Value:
                return isBox ? item.text : QString();
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return isValid() ? Global(Item().place) : QRect(); }
    QAccessible::Role role() const override {
        return isValid() && Item().kind == FieldPanel::Kind::Box ? QAccessible::EditableText
                                                                 : QAccessible::StaticText;
    }
    // Every item reports read-only, boxes also report disabled, and all follow the panel's
    // visibility.
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = !m_panel->isVisible();
        state.readOnly = true;
        state.disabled = Item().kind == FieldPanel::Kind::Box;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                                  : nullptr;
    }

    // The text can be read but neither selected nor edited.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Offsets are clamped to the text, and a negative end means the end of the text. With ABCDE,
    // (1,-1) gives BCDE, (3,10) gives DE, and (4,2) gives nothing, since the end is raised to the
    // start.
    QString text(int startOffset, int endOffset) const override {
        if (!isValid()) return {};
        const QString& whole = Item().text;
        const auto size = whole.size();
        const qsizetype start = std::clamp<qsizetype>(startOffset, 0, size);
        const qsizetype end = endOffset < 0 ? size : std::clamp<qsizetype>(endOffset, start, size);
        return whole.mid(start, end - start);
    }
    int characterCount() const override {
        return isValid() ? static_cast<int>(Item().text.size()) : 0;
    }
    // A character past the end of its box is not shown, so it has no place.
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset >= characterCount()) return {};
        const FieldPanel::Item& item = Item();
        const QString shown = Shown(item.text);
        const QFontMetrics metrics(m_panel->font());
        const QRect area = TextArea(item);
        // The left edge is the width of the characters before it, and the top centres the font
        // height in the area, as paintEvent's baseline does.
        const QRect character(area.left() + metrics.horizontalAdvance(shown.left(offset)),
                              area.top() + (area.height() - metrics.height()) / 2,
                              metrics.horizontalAdvance(shown.at(offset)), metrics.height());
        // A character cut by the box's right edge returns only its visible part; a character
        // wholly beyond the edge returns an empty rectangle.
        const QRect visible = character & area;
        return visible.isEmpty() ? QRect() : Global(visible);
    }
    // Walks the character widths from the area's left edge and returns the first character whose
    // right edge lies past the point. A point right of the last character, or outside the area,
    // gives -1.
    int offsetAtPoint(const QPoint& point) const override {
        if (!isValid()) return -1;
        const FieldPanel::Item& item = Item();
        const QRect area = TextArea(item);
        const QPoint local = m_panel->mapFromGlobal(point);
        if (!area.contains(local)) return -1;
        const QString shown = Shown(item.text);
        const QFontMetrics metrics(m_panel->font());
        int left = area.left();
        for (int offset = 0; offset < shown.size(); ++offset) {
            left += metrics.horizontalAdvance(shown.at(offset));
            if (local.x() < left) return offset;
        }
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    // The whole text is reported as one run with no attributes.
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    // Only called after isValid has passed, since ItemAt throws on a bad index.
    const FieldPanel::Item& Item() const { return m_panel->ItemAt(m_item); }
    QRect Global(const QRect& local) const {
        return QRect(m_panel->mapToGlobal(local.topLeft()), local.size());
    }

    QPointer<FieldPanel> m_panel;
    int m_item;
};

}  // namespace

// The panel to accessibility tools: a pane whose children are the widgets on it, then its
// labels and boxes.
class FieldPanelAccessible final : public QAccessibleWidget {
public:
    // The flag tells the panel's destructor that there is an interface to delete first.
    explicit FieldPanelAccessible(FieldPanel* panel) : QAccessibleWidget(panel, QAccessible::Pane) {
        panel->m_hasAccessible = true;
    }
    // Only items that were asked for have an id; zero slots were never registered.
    ~FieldPanelAccessible() override {
        for (const QAccessible::Id id : m_items)
            if (id != 0) QAccessible::deleteAccessibleInterface(id);
    }
    FieldPanelAccessible(const FieldPanelAccessible&) = delete;
    FieldPanelAccessible& operator=(const FieldPanelAccessible&) = delete;

    // Indices below Widgets() are the panel's child widgets, and higher indices are items, offset
    // by that count. For example, with 2 widgets, child 5 is item 3.
    int childCount() const override { return Widgets() + Panel()->ItemCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < Widgets()) return QAccessibleWidget::child(index);
        return Item(index - Widgets());
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // An item interface that belongs to a different panel is not a child here.
        if (const auto* item = dynamic_cast<const ItemAccessible*>(child))
            return item->Panel() == Panel() ? Widgets() + item->Index() : -1;
        return QAccessibleWidget::indexOfChild(child);
    }
    // The widgets on the panel cover its items; the topmost is the last.
    QAccessibleInterface* childAt(int x, int y) const override {
        // Walking from the last widget down finds the topmost widget first; only when no visible
        // widget covers the point is an item looked for.
        for (int i = Widgets() - 1; i >= 0; --i) {
            QAccessibleInterface* child = QAccessibleWidget::child(i);
            const auto* widget = child ? qobject_cast<QWidget*>(child->object()) : nullptr;
            if (widget && widget->isVisibleTo(Panel()) &&
                QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).contains(x, y))
                return child;
        }
        // ItemAtPoint gives -1 where no item lies, and Item turns that into null.
        return Item(Panel()->ItemAtPoint(Panel()->mapFromGlobal(QPoint(x, y))));
    }

    /// The interface of one item; null for an index that is none.
    QAccessibleInterface* Item(int item) const {
        // Ids are created lazily and the table grows to the current item count. If 5 items exist
        // and item 3 is asked for first, the table becomes 5 zeros and slot 3 gets a registered
        // id. Items added later enlarge it on the next request and keep the existing ids.
        if (item < 0 || item >= Panel()->ItemCount()) return nullptr;
        const auto slot = static_cast<std::size_t>(item);
        if (m_items.size() <= slot) m_items.resize(static_cast<std::size_t>(Panel()->ItemCount()));
        if (m_items[slot] == 0)
            m_items[slot] =
                QAccessible::registerAccessibleInterface(new ItemAccessible(Panel(), item));
        return QAccessible::accessibleInterface(m_items[slot]);
    }

private:
    // The widget is always the FieldPanel this interface was built for.
    FieldPanel* Panel() const { return static_cast<FieldPanel*>(widget()); }
    int Widgets() const { return QAccessibleWidget::childCount(); }

    mutable std::vector<QAccessible::Id> m_items;  // by item; 0 until first asked for
};

// A box is labelled by the label of its row, and the label labels the boxes after it.
Relations ItemAccessible::relations(QAccessible::Relation match) const {
    Relations found;
    if (!isValid()) return found;
    // Relations are found through the panel's interface so that the related items share the same
    // cached elements.
    const auto* panel = dynamic_cast<FieldPanelAccessible*>(parent());
    if (!panel) return found;
    const bool isBox = Item().kind == FieldPanel::Kind::Box;
    if (isBox && (match & QAccessible::Label)) {
        // The search stops at the nearest label before the box. With Label A, Box B, Box C, Label
        // D, Box E, both B and C are labelled by A.
        for (int i = m_item - 1; i >= 0; --i) {
            if (m_panel->ItemAt(i).kind == FieldPanel::Kind::Label) {
                found.append({panel->Item(i), QAccessible::Label});
                break;
            }
        }
    }
    if (!isBox && (match & QAccessible::Labelled)) {
        // A label labels only the unbroken run of boxes right after it: A labels B and C, D labels
        // E, and the loop stops at D.
        for (int i = m_item + 1;
             i < m_panel->ItemCount() && m_panel->ItemAt(i).kind == FieldPanel::Kind::Box; ++i)
            found.append({panel->Item(i), QAccessible::Labelled});
    }
    return found;
}

namespace {

// The factory matches on the exact class name and builds one interface per panel object; anything
// else is left to other factories.
QAccessibleInterface* PanelInterface(const QString& className, QObject* object) {
    if (object && object->isWidgetType() &&
        className == QLatin1String(FieldPanel::staticMetaObject.className()))
        return new FieldPanelAccessible(static_cast<FieldPanel*>(object));
    return nullptr;
}

}  // namespace

FieldPanel::FieldPanel(QWidget* parent) : QWidget(parent) {
    // The static's initializer runs once, so the factory is installed by the first panel built and
    // never again.
    static const bool factoryInstalled = (QAccessible::installFactory(&PanelInterface), true);
    (void)factoryInstalled;
    setObjectName(QStringLiteral("FieldPanel"));
    // Static contents lets a resize repaint only newly exposed area, since items keep their
    // places.
    setAttribute(Qt::WA_StaticContents);
}

FieldPanel::~FieldPanel() {
    // The interfaces read the items; they go before the items do, not when QObject's
    // destructor reports the panel gone.
    if (m_hasAccessible)
        if (QAccessibleInterface* self = QAccessible::queryAccessibleInterface(this))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(self));
}

int FieldPanel::AddLabel(const QString& name, const QRect& place, const QString& caption) {
    return Add(Item{Kind::Label, name, place, caption});
}

int FieldPanel::AddBox(const QString& name, const QRect& place) {
    return Add(Item{Kind::Box, name, place, QString()});
}

// The new item's index is its position, one less than the new count; only its own rectangle is
// repainted.
int FieldPanel::Add(Item item) {
    m_items.push_back(std::move(item));
    update(m_items.back().place);
    return ItemCount() - 1;
}

void FieldPanel::SetText(int item, const QString& text) {
    // at() throws for an index that is no item.
    Item& changed = m_items.at(static_cast<std::size_t>(item));
    // Unchanged text returns early, with no repaint and no accessibility event.
    if (changed.text == text) return;
    // The old text is kept for the update event, which replaces the whole text starting at offset
    // 0.
    const QString old = std::exchange(changed.text, text);
    update(changed.place);
    // The event is sent only while accessibility is active, but asking for it registers that
    // item's interface if it had none.
    if (QAccessible::isActive()) {
        auto* panel =
            dynamic_cast<FieldPanelAccessible*>(QAccessible::queryAccessibleInterface(this));
        if (QAccessibleInterface* element = panel ? panel->Item(item) : nullptr) {
            QAccessibleTextUpdateEvent event(element, 0, old, text);
            QAccessible::updateAccessibility(&event);
        }
    }
}

// With duplicate names, the item added first is found.
int FieldPanel::Find(const QString& name) const {
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [&name](const Item& item) { return item.name == name; });
    return found == m_items.end() ? -1 : static_cast<int>(found - m_items.begin());
}

// Overlapping items resolve to the one added first.
int FieldPanel::ItemAtPoint(const QPoint& point) const {
    const auto found = std::find_if(m_items.begin(), m_items.end(), [&point](const Item& item) {
        return item.place.contains(point);
    });
    return found == m_items.end() ? -1 : static_cast<int>(found - m_items.begin());
}

// Only items whose place meets the region being repainted are drawn, so SetText's repaint of one
// box draws that box alone.
void FieldPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const QFontMetrics metrics(font());
    // Each text is one line at a known place: drawn from its baseline, it skips the layout
    // that a text in a rectangle would get.
    const auto baseline = [&metrics](const QRect& area) {
        return QPoint(area.left(),
                      area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent());
    };
    std::vector<const Item*> labels, boxes;
    for (const Item& item : m_items) {
        if (event->region().intersects(item.place))
            (item.kind == Kind::Label ? labels : boxes).push_back(&item);
    }

    painter.setPen(colours.color(QPalette::WindowText));
    for (const Item* label : labels) painter.drawText(baseline(TextArea(*label)), label->text);

    // Disabled text boxes: a plain frame, the text greyed, its beginning shown when it is
    // longer than the box. The frames go in one call.
    std::vector<QRect> frames;
    frames.reserve(boxes.size());
    // The frame rectangle is shrunk by one pixel because a one-pixel outline is drawn one pixel
    // wider and taller than the rectangle; the frame then stays inside the box's place.
    for (const Item* box : boxes) frames.push_back(box->place.adjusted(0, 0, -1, -1));
    // The frame is the window colour darkened, filled with the disabled base colour and drawn
    // before any box text.
    painter.setPen(colours.color(QPalette::Window).darker(140));
    painter.setBrush(colours.color(QPalette::Disabled, QPalette::Base));
    painter.drawRects(frames.data(), static_cast<int>(frames.size()));
    painter.setPen(colours.color(QPalette::Disabled, QPalette::Text));
    for (const Item* box : boxes) {
        if (box->text.isEmpty()) continue;
        const QRect area = TextArea(*box);
        // Clipping to the text area cuts long text at the box's inner edge, so only its beginning
        // shows; labels are drawn earlier, before any clip is set.
        painter.setClipRect(area);
        painter.drawText(baseline(area), Shown(box->text));
    }
}

}  // namespace telk
