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

// A text box shows control characters as blanks rather than as missing-glyph boxes.
QString Shown(const QString& text) {
    QString shown = text;
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    return shown;
}

// Where an item's text begins, from its left edge.
int TextIndent(const FieldPanel::Item& item) {
    return item.kind == FieldPanel::Kind::Box ? FieldPanel::kTextIndent : 0;
}

// One label or box of a panel, as accessibility tools see it. It lives in Qt's accessibility
// cache, owned by the panel's own interface, and turns invalid with the panel.
class ItemAccessible final : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    ItemAccessible(FieldPanel* panel, int item) : m_panel(panel), m_item(item) {}

    int Index() const { return m_item; }
    const FieldPanel* Panel() const { return m_panel; }

    bool isValid() const override { return !m_panel.isNull() && m_item < m_panel->ItemCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_panel ? m_panel->window()->windowHandle() : nullptr;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> found;
        if (!isValid() || Item().kind != FieldPanel::Kind::Box || !(match & QAccessible::Label))
            return found;
        // A box is labelled by the label of its row.
        QAccessibleInterface* panel = parent();
        for (int i = m_item - 1; i >= 0 && panel; --i) {
            if (m_panel->ItemAt(i).kind == FieldPanel::Kind::Label) {
                found.append({panel->child(i), QAccessible::Label});
                break;
            }
        }
        return found;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return m_panel ? QAccessible::queryAccessibleInterface(m_panel.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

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
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect place = Item().place;
        return QRect(m_panel->mapToGlobal(place.topLeft()), place.size());
    }
    QAccessible::Role role() const override {
        return isValid() && Item().kind == FieldPanel::Kind::Box ? QAccessible::EditableText
                                                                : QAccessible::StaticText;
    }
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
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset >= characterCount()) return {};
        const FieldPanel::Item& item = Item();
        const QString shown = Shown(item.text);
        const QFontMetrics metrics(m_panel->font());
        const int left = item.place.left() + TextIndent(item) +
                         metrics.horizontalAdvance(shown.left(offset));
        const int top = item.place.top() + (item.place.height() - metrics.height()) / 2;
        const QRect local(left, top, metrics.horizontalAdvance(shown.at(offset)),
                          metrics.height());
        return QRect(m_panel->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        for (int offset = 0; offset < characterCount(); ++offset)
            if (characterRect(offset).contains(point)) return offset;
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    const FieldPanel::Item& Item() const { return m_panel->ItemAt(m_item); }

    QPointer<FieldPanel> m_panel;
    int m_item;
};

// The panel to accessibility tools: a pane whose children are its labels and boxes.
class PanelAccessible final : public QAccessibleWidget {
public:
    explicit PanelAccessible(FieldPanel* panel) : QAccessibleWidget(panel, QAccessible::Pane) {}
    ~PanelAccessible() override {
        for (const QAccessible::Id id : m_children)
            if (id != 0) QAccessible::deleteAccessibleInterface(id);
    }
    PanelAccessible(const PanelAccessible&) = delete;
    PanelAccessible& operator=(const PanelAccessible&) = delete;

    int childCount() const override { return Panel()->ItemCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        const auto slot = static_cast<std::size_t>(index);
        if (m_children.size() <= slot) m_children.resize(static_cast<std::size_t>(childCount()));
        if (m_children[slot] == 0)
            m_children[slot] =
                QAccessible::registerAccessibleInterface(new ItemAccessible(Panel(), index));
        return QAccessible::accessibleInterface(m_children[slot]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const ItemAccessible*>(child);
        return item && item->Panel() == Panel() ? item->Index() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return child(Panel()->ItemAtPoint(Panel()->mapFromGlobal(QPoint(x, y))));
    }

private:
    FieldPanel* Panel() const { return static_cast<FieldPanel*>(widget()); }

    mutable std::vector<QAccessible::Id> m_children;  // by item; 0 until first asked for
};

QAccessibleInterface* PanelInterface(const QString& className, QObject* object) {
    if (object && object->isWidgetType() &&
        className == QLatin1String(FieldPanel::staticMetaObject.className()))
        return new PanelAccessible(static_cast<FieldPanel*>(object));
    return nullptr;
}

}  // namespace

FieldPanel::FieldPanel(QWidget* parent) : QWidget(parent) {
    static const bool factoryInstalled = (QAccessible::installFactory(&PanelInterface), true);
    (void)factoryInstalled;
    setObjectName(QStringLiteral("FieldPanel"));
    setAttribute(Qt::WA_StaticContents);
}

FieldPanel::~FieldPanel() = default;

int FieldPanel::AddLabel(const QString& name, const QRect& place, const QString& caption) {
    return Add(Item{Kind::Label, name, place, caption});
}

int FieldPanel::AddBox(const QString& name, const QRect& place) {
    return Add(Item{Kind::Box, name, place, QString()});
}

int FieldPanel::Add(Item item) {
    m_items.push_back(std::move(item));
    update(m_items.back().place);
    return ItemCount() - 1;
}

void FieldPanel::SetText(int item, const QString& text) {
    Item& changed = m_items.at(static_cast<std::size_t>(item));
    if (changed.text == text) return;
    const QString old = std::exchange(changed.text, text);
    update(changed.place);
    if (QAccessible::isActive()) {
        QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(this);
        if (QAccessibleInterface* element = panel ? panel->child(item) : nullptr) {
            QAccessibleTextUpdateEvent event(element, 0, old, text);
            QAccessible::updateAccessibility(&event);
        }
    }
}

int FieldPanel::Find(const QString& name) const {
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [&name](const Item& item) { return item.name == name; });
    return found == m_items.end() ? -1 : static_cast<int>(found - m_items.begin());
}

int FieldPanel::ItemAtPoint(const QPoint& point) const {
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [&point](const Item& item) { return item.place.contains(point); });
    return found == m_items.end() ? -1 : static_cast<int>(found - m_items.begin());
}

void FieldPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const QColor frame = colours.color(QPalette::Window).darker(140);
    constexpr int kLine = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    for (const Item& item : m_items) {
        if (!event->rect().intersects(item.place)) continue;
        if (item.kind == Kind::Label) {
            painter.setPen(colours.color(QPalette::WindowText));
            painter.drawText(item.place, kLine, item.text);
            continue;
        }
        // A disabled text box: a plain frame, its text greyed, its beginning shown when it is
        // longer than the box.
        painter.fillRect(item.place.adjusted(1, 1, -1, -1),
                         colours.color(QPalette::Disabled, QPalette::Base));
        painter.setPen(frame);
        painter.drawRect(item.place.adjusted(0, 0, -1, -1));
        painter.setPen(colours.color(QPalette::Disabled, QPalette::Text));
        painter.drawText(item.place.adjusted(kTextIndent, 1, -kTextIndent, -1), kLine,
                         Shown(item.text));
    }
}

}  // namespace telk
