#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

namespace telk {

class FieldPanelAccessible;

/// The labels and the disabled text boxes of the main window's field rows, drawn by one
/// widget. The boxes can never be typed into, focused or selected, so nothing of a text box
/// but its look and its text is needed; a hundred separate text box widgets made the window
/// take three times as long to come up. To accessibility tools each label and each box is
/// still an element of its own: a box is a disabled text box named after its control, whose
/// text can be read, and a label is static text with its caption. Other widgets may sit on the
/// panel; they are drawn over it.
class FieldPanel final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Label, Box };
    struct Item {
        Kind kind;
        QString name;  // the control's name: "Label1_0", "NonVolModel", "NonVolRelayMap_3"
        QRect place;   // in the panel's pixels
        QString text;  // a label's caption, a box's text
    };

    explicit FieldPanel(QWidget* parent = nullptr);
    ~FieldPanel() override;

    /// Adds an item and returns its index.
    int AddLabel(const QString& name, const QRect& place, const QString& caption);
    int AddBox(const QString& name, const QRect& place);

    /// Changes a box's text and redraws that box alone.
    void SetText(int item, const QString& text);

    int ItemCount() const { return static_cast<int>(m_items.size()); }
    const Item& ItemAt(int item) const { return m_items.at(static_cast<std::size_t>(item)); }
    /// The index of the item of that name, or -1.
    int Find(const QString& name) const;
    /// The index of the item drawn at that point of the panel, or -1.
    int ItemAtPoint(const QPoint& point) const;
    /// Where a box's text starts, from the box's left edge: the frame and the margin.
    static constexpr int kTextIndent = 3;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class FieldPanelAccessible;
    int Add(Item item);

    std::vector<Item> m_items;
    bool m_hasAccessible = false;  // whether accessibility tools were given an interface
};

}  // namespace telk
