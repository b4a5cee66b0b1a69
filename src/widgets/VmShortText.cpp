#include "widgets/VmShortText.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

void VmShowAddressLine(QLabel* label, const QString& address) {
    // Wrapped with a sentence, an address breaks after "http://" and no longer reads as one: it takes a line
    // of its own, which the dialog widens for as far as nine tenths of the screen.
    QWidget* dialog = label->window();
    const QScreen* screen = label->screen() ? label->screen() : QGuiApplication::primaryScreen();
    const QLayout* layout = dialog->layout();
    const QMargins margins = layout ? layout->contentsMargins() : QMargins();
    const int around = margins.left() + margins.right() + std::max(label->indent(), 0) + 2 * label->margin();
    const int room = (screen ? screen->availableGeometry().width() * 9 / 10 : 1000) - around;
    const QFontMetrics metrics(label->font());
    const QString shown = metrics.horizontalAdvance(address) <= room
                              ? address
                              : metrics.elidedText(address, Qt::ElideMiddle, room);
    label->setText(shown);
    label->setToolTip(address);
    VmFitToolTip(label);
    // A dialog laid out with a minimum width of its own keeps it whatever its lines need (its layout raises
    // only a minimum the dialog does not set): it widens here as its layout would.
    if (layout && dialog->minimumWidth() > 0)
        dialog->setMinimumWidth(std::max(dialog->minimumWidth(), layout->totalMinimumSize().width()));
}

namespace {

// Answers a widget's tool-tip requests with its tool tip fitted to the screen.
class VmFittedTip final : public QObject {
public:
    explicit VmFittedTip(QWidget* widget)
        : QObject(widget)
        , myWidget(widget) {
        setObjectName(QStringLiteral("VmFittedTip"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != myWidget || event->type() != QEvent::ToolTip || myWidget->toolTip().isEmpty())
            return QObject::eventFilter(watched, event);
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), VmTipThatFits(myWidget->toolTip(), help->globalPos()), myWidget,
                           myWidget->rect(), myWidget->toolTipDuration());
        return true;
    }

private:
    QWidget* myWidget;
};

// Plain text for a tool tip, its lines kept as they are, also where it would pass for rich text.
QString PlainTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}
} // namespace

QString VmTipThatFits(const QString& text, QPoint globalPos) {
    const QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return PlainTip(text);
    // The text is broken into lines here, at word boundaries or, in a word too long for a line, anywhere:
    // a tool tip breaks a long text only at word boundaries, so one long word runs off the screen's side.
    // The lines are about 80 characters wide, and fill at most three quarters of the screen's height.
    const QRect area = screen->availableGeometry();
    const QFont font = QToolTip::font();
    const QFontMetrics metrics(font);
    const int width = std::max(std::min(metrics.averageCharWidth() * 80, area.width() - 48), 40);
    const qsizetype maxLines = std::max(area.height() * 3 / 4 / std::max(metrics.lineSpacing(), 1), 2);
    QString laid = text;
    laid.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Lines are laid out only as far as needed: a text of a million characters costs no more than a short
    // one.
    QStringList lines;
    bool cut = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines) {
            cut = true;
            break;
        }
        QString shown = text.mid(line.textStart(), line.textLength());
        if (shown.endsWith(u'\n'))
            shown.chop(1);
        lines.append(shown);
    }
    layout.endLayout();
    if (lines.size() <= 1)
        return PlainTip(text);
    if (cut) {
        // The last line gives room to the "…", never half a character.
        QString& last = lines.last();
        last.chop(std::min<qsizetype>(last.size(), 2));
        if (!last.isEmpty() && last.back().isHighSurrogate())
            last.chop(1);
        last += QChar(0x2026);
    }
    return PlainTip(lines.join(u'\n'));
}

void VmFitToolTip(QWidget* widget) {
    if (widget->findChild<QObject*>(QStringLiteral("VmFittedTip"), Qt::FindDirectChildrenOnly))
        return;
    widget->installEventFilter(new VmFittedTip(widget));
}
