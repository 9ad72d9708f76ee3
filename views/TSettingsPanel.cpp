/*
 * Builds a two-page settings notebook of address fields, port fields, two radio groups and two
 * check boxes. It fills them from a device record and reads them back as a snapshot or a check
 * result. ShowRecord sets each field from a TDItem and picks the radio buttons from its flag bits.
 * It also shows the M2P page and enables the M2P choice only for a server. The four local address
 * fields are enabled only while Static is chosen. CheckValues walks the editable fields in tab
 * order and returns the first problem together with its field, which FocusField can then bring
 * forward.
 */
#include "TSettingsPanel.h"

#include "TDigitKeyFilter.h"
#include "TIpEdit.h"
#include "Validation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace qorvel {
namespace {

QString Latin1(const std::string& text)
{
    // One character per byte, so every byte value of the record's text survives the conversion.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Text(const QString& text)
{
    // The reverse of Latin1: one byte per character, for the snapshot sent to the module.
    return text.toLatin1().toStdString();
}

// The buttons of each group: 0 is the first choice, 1 the second.
TIpConfig IpConfigOf(const QButtonGroup* group)
{
    // checkedId is -1 when no button is checked, as after Clear, and that falls to None.
    switch (group->checkedId()) {
    case 0:
        return TIpConfig::Static;
    case 1:
        return TIpConfig::Dhcp;
    default:
        return TIpConfig::None;
    }
}

TOperationMode OperationModeOf(const QButtonGroup* group)
{
    switch (group->checkedId()) {
    case 0:
        return TOperationMode::P2P;
    case 1:
        return TOperationMode::M2P;
    default:
        return TOperationMode::None;
    }
}

} // namespace

TSettingsPanel::TSettingsPanel(QWidget* parent) : QTabWidget(parent)
{
    setObjectName("PageControl1");
    // A single filter object serves every port field and the version field, and the panel owns it.
    PortFilter = new TDigitKeyFilter(this);

    // Pages are made inside the notebook so that they take its font before any child is styled.
    NetworkPage = new QWidget(this);
    NetworkPage->setObjectName("TabSheet1");
    M2PPage = new QWidget(this);
    M2PPage->setObjectName("TabSheet2");
    // The Network page is tab index 0 and M2P index 1; ShowRecord finds the M2P page by indexOf.
    addTab(NetworkPage, "Network");
    addTab(M2PPage, "M2P");

    // Page "Network", in tab order.
    e_LIp = AddIp(NetworkPage, "e_LIp", {72, 88, 121, 21}, "Local IP", {16, 96});
    e_subnet = AddIp(NetworkPage, "e_subnet", {72, 112, 121, 21}, "Subnet", {16, 120});
    e_gateway = AddIp(NetworkPage, "e_gateway", {72, 136, 121, 21}, "Gateway", {16, 144});
    e_port = AddPort(NetworkPage, "e_port", {288, 88, 57, 21}, "Port", {216, 96});
    e_Ip1 = AddIp(NetworkPage, "e_Ip1", {72, 216, 121, 21}, "IP Paired 1", {16, 224});
    e_Port1 = AddPort(NetworkPage, "e_Port1", {288, 216, 57, 21}, "Port Paired 1", {216, 224});
    // AddChoices hands back its second button through this reference; only the operation mode's is
    // kept, as M2PChoice.
    QRadioButton* dhcp = nullptr;
    e_IpCM = AddChoices(NetworkPage, "e_IpCM", {24, 40, 329, 33}, "Ip Configuration Metod",
                        "Static", "DHCP", IpCMChoices, dhcp);
    QRadioButton* m2p = nullptr;
    e_OM = AddChoices(NetworkPage, "e_OM", {24, 168, 329, 33}, "Operation Mode", "P2P", "M2P",
                      OMChoices, m2p);
    M2PChoice = m2p;
    e_Server = new QCheckBox("Server", NetworkPage);
    e_Server->setObjectName("e_Server");
    e_Server->setGeometry(24, 8, 97, 17);
    e_Server->setEnabled(false); // shows the module's value only
    e_O2 = new QCheckBox("O2.2 - comm fail", NetworkPage);
    e_O2->setObjectName("e_O2");
    e_O2->setGeometry(192, 8, 113, 17);
    // The version is built as a port field, so it gets the digit filter, but it is read-only.
    e_Ver = AddPort(NetworkPage, "e_Ver", {72, 256, 57, 21}, "Version", {16, 264});
    e_Ver->setReadOnly(true);

    // Page "M2P".
    e_Ip2 = AddIp(M2PPage, "e_Ip2", {64, 24, 121, 21}, "IP Paired 2", {8, 32});
    e_Port2 = AddPort(M2PPage, "e_Port2", {280, 24, 57, 21}, "Port Paired 2", {208, 32});
    e_Ip3 = AddIp(M2PPage, "e_Ip3", {64, 56, 121, 21}, "IP Paired 3", {8, 64});
    e_Port3 = AddPort(M2PPage, "e_Port3", {280, 56, 57, 21}, "Port Paired 3", {208, 64});
    e_Ip4 = AddIp(M2PPage, "e_Ip4", {64, 88, 121, 21}, "IP Paired 4", {8, 96});
    e_Port4 = AddPort(M2PPage, "e_Port4", {280, 88, 57, 21}, "Port Paired 4", {208, 96});

    // Each radio button is a stop of its own here, so Tab moves from Static to DHCP rather than
    // jumping past the group.
    const QList<QWidget*> networkOrder = {e_LIp,
                                          e_subnet,
                                          e_gateway,
                                          e_port,
                                          e_Ip1,
                                          e_Port1,
                                          IpCMChoices->button(0),
                                          IpCMChoices->button(1),
                                          OMChoices->button(0),
                                          OMChoices->button(1),
                                          e_Server,
                                          e_O2,
                                          e_Ver};
    // Each call links the previous field to this one, so a list of 13 fields makes 12 links.
    for (qsizetype i = 1; i < networkOrder.size(); ++i) {
        setTabOrder(networkOrder[i - 1], networkOrder[i]);
    }
    // The M2P page gets its own chain, which does not run into the Network page's fields.
    const QList<QWidget*> m2pOrder = {e_Ip2, e_Port2, e_Ip3, e_Port3, e_Ip4, e_Port4};
    for (qsizetype i = 1; i < m2pOrder.size(); ++i) {
        setTabOrder(m2pOrder[i - 1], m2pOrder[i]);
    }

    // Only the IP configuration group changes other fields; the operation mode group has no click
    // handler.
    connect(IpCMChoices, &QButtonGroup::idClicked, this, [this] { e_IpCMClick(); });
    // The panel opens on the Network page.
    setCurrentWidget(NetworkPage);
}

// Creates a caption at labelAt, sized to its text, and a field of type TField placed by geometry,
// both as children of page. The caption is made the field's buddy, and the label text becomes the
// field's accessible name, which CheckValues reads back.
template <typename TField>
TField* TSettingsPanel::AddField(QWidget* page, const char* name, QRect geometry,
                                 const QString& label, QPoint labelAt)
{
    auto* caption = new QLabel(label, page);
    caption->move(labelAt);
    caption->adjustSize();
    auto* field = new TField(page);
    field->setObjectName(name);
    field->setGeometry(geometry);
    // The label names the field in the messages about it.
    field->setAccessibleName(label);
    caption->setBuddy(field);
    return field;
}

TIpEdit* TSettingsPanel::AddIp(QWidget* page, const char* name, QRect geometry,
                               const QString& label, QPoint labelAt)
{
    // Returns the new field so the constructor can store it in its e_ member.
    return AddField<TIpEdit>(page, name, geometry, label, labelAt);
}

QLineEdit* TSettingsPanel::AddPort(QWidget* page, const char* name, QRect geometry,
                                   const QString& label, QPoint labelAt)
{
    QLineEdit* field = AddField<QLineEdit>(page, name, geometry, label, labelAt);
    // The shared filter drops every printable key that is not an ASCII digit.
    field->installEventFilter(PortFilter);
    return field;
}

QGroupBox* TSettingsPanel::AddChoices(QWidget* page, const char* name, QRect geometry,
                                      const QString& caption, const QString& first,
                                      const QString& second, QButtonGroup*& group,
                                      QRadioButton*& secondButton)
{
    auto* box = new QGroupBox(caption, page);
    box->setObjectName(name);
    box->setGeometry(geometry);
    // A radio group of two side by side in 33 pixels: the caption sits on the frame's top line,
    // as the users know it, and leaves the room below it to the buttons.
    box->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
                       "QGroupBox::title { subcontrol-origin: margin; left: 8px;"
                       " padding: 0 2px; }"));
    group = new QButtonGroup(box);
    // For a box 329 pixels wide, column is (329 - 16) / 2 = 156. The first button sits at x 8 and
    // the second at x 164, and each is at most 148 pixels wide.
    const int column = (geometry.width() - 16) / 2;
    auto* one = new QRadioButton(first, box);
    auto* two = new QRadioButton(second, box);
    // Styled children do not follow the window's font on their own.
    one->setFont(page->font());
    two->setFont(page->font());
    // Each button as wide as what it shows, in its column: a click beside it changes nothing.
    one->setGeometry(8, 12, std::min(one->sizeHint().width(), column - 8), 17);
    two->setGeometry(8 + column, 12, std::min(two->sizeHint().width(), column - 8), 17);
    // Ids 0 and 1 are what IpConfigOf, OperationModeOf, SetChoice and UpdateAddressFields rely on.
    group->addButton(one, 0);
    group->addButton(two, 1);
    secondButton = two;
    return box;
}

// With a value, the button must be an id the group holds, 0 or 1. With nullopt, every button is
// unchecked.
void TSettingsPanel::SetChoice(QButtonGroup* group, std::optional<int> button)
{
    if (!button) {
        // An exclusive group never lets its last checked button go: open it for a moment.
        group->setExclusive(false);
        for (QAbstractButton* button : group->buttons()) {
            button->setChecked(false);
        }
        // Exclusivity comes back, so the user's next click checks exactly one button again.
        group->setExclusive(true);
        return;
    }
    group->button(*button)->setChecked(true);
}

void TSettingsPanel::ShowRecord(const TDItem& item)
{
    // The address fields go through SetProgramText, so each filled text is what Escape returns to
    // and is not refused on leaving until the user edits it.
    e_Ver->setText(Latin1(item.Ver));
    e_LIp->SetProgramText(Latin1(item.LIp));
    e_subnet->SetProgramText(Latin1(item.Subnet));
    e_gateway->SetProgramText(Latin1(item.Gateway));
    // Ports are written as decimal numbers; a port of 0 shows as "0", not as an empty field.
    e_port->setText(QString::number(item.Port));
    e_Ip1->SetProgramText(Latin1(item.Ip1));
    e_Port1->setText(QString::number(item.Port1));
    e_Ip2->SetProgramText(Latin1(item.Ip2));
    e_Port2->setText(QString::number(item.Port2));
    e_Ip3->SetProgramText(Latin1(item.Ip3));
    e_Port3->setText(QString::number(item.Port3));
    e_Ip4->SetProgramText(Latin1(item.Ip4));
    e_Port4->setText(QString::number(item.Port4));

    // A record whose flags include FlagDhcp checks button 1, DHCP; without it, Static is checked.
    SetChoice(IpCMChoices, (item.Flags & FlagDhcp) != 0 ? 1 : 0);
    SetChoice(OMChoices, (item.Flags & FlagM2P) != 0 ? 1 : 0);
    e_Server->setChecked((item.Flags & FlagServer) != 0);
    e_O2->setChecked((item.Flags & FlagO2CommFail) != 0);

    // Only a server has paired peers beyond the first, and only a server may be M2P.
    setTabVisible(indexOf(M2PPage), e_Server->isChecked());
    M2PChoice->setEnabled(e_Server->isChecked());
    // setChecked emits no click, so e_IpCMClick does not run and the address fields are updated
    // here directly.
    UpdateAddressFields();
}

void TSettingsPanel::Clear()
{
    for (TIpEdit* field : {e_LIp, e_subnet, e_gateway, e_Ip1, e_Ip2, e_Ip3, e_Ip4}) {
        // An empty text gives the empty mask, which also becomes what Escape returns to.
        field->SetProgramText(QString());
    }
    for (QLineEdit* field : {e_port, e_Port1, e_Port2, e_Port3, e_Port4}) {
        // The version field and the two check boxes keep their values here.
        field->clear();
    }
    SetChoice(IpCMChoices, std::nullopt);
    SetChoice(OMChoices, std::nullopt);
}

void TSettingsPanel::UpdateAddressFields()
{
    // Only id 0, Static, enables the fields. DHCP (1) and no choice (-1) both disable them.
    const bool isStatic = IpCMChoices->checkedId() == 0;
    for (QWidget* field : std::initializer_list<QWidget*>{e_LIp, e_subnet, e_gateway, e_port}) {
        field->setEnabled(isStatic);
    }
}

void TSettingsPanel::e_IpCMClick()
{
    UpdateAddressFields();
}

SettingsSnapshot TSettingsPanel::TakeValues() const
{
    // Address fields give their 15-character masked text with blanks; port fields give their raw
    // text, which may be empty.
    SettingsSnapshot s;
    s.LIp = Text(e_LIp->MaskedText());
    s.Subnet = Text(e_subnet->MaskedText());
    s.Gateway = Text(e_gateway->MaskedText());
    s.Port = Text(e_port->text());
    s.Ip1 = Text(e_Ip1->MaskedText());
    s.Port1 = Text(e_Port1->text());
    s.Ip2 = Text(e_Ip2->MaskedText());
    s.Port2 = Text(e_Port2->text());
    s.Ip3 = Text(e_Ip3->MaskedText());
    s.Port3 = Text(e_Port3->text());
    s.Ip4 = Text(e_Ip4->MaskedText());
    s.Port4 = Text(e_Port4->text());
    // The radio choices are turned into enums from the button ids, None when no button is checked.
    s.IpCM = IpConfigOf(IpCMChoices);
    s.OM = OperationModeOf(OMChoices);
    s.Server = e_Server->isChecked();
    s.O2 = e_O2->isChecked();
    return s;
}

std::optional<TSettingsPanel::TProblem> TSettingsPanel::CheckValues() const
{
    // The accessible name is the caption AddField gave the field, for example "Port Paired 1".
    const auto label = [](const QWidget* field) { return field->accessibleName(); };
    // These are the same fields in the same order as the tab chains, Network page first, so the
    // first problem reported is the first one the user would meet.
    const std::initializer_list<QWidget*> order = {e_LIp, e_subnet, e_gateway, e_port,
                                                   e_Ip1, e_Port1,  e_Ip2,     e_Port2,
                                                   e_Ip3, e_Port3,  e_Ip4,     e_Port4};
    for (QWidget* field : order) {
        // TIpEdit is itself a QLineEdit, so the address test must come before the port cast, or
        // address fields would be checked as ports.
        if (auto* ip = qobject_cast<TIpEdit*>(field)) {
            switch (CheckAddressText(Text(ip->MaskedText()))) {
            case TFieldCheck::Ok:
                continue;
            case TFieldCheck::Incomplete:
                return TProblem{label(field) + ": the address is incomplete. Each of its four "
                                               "groups needs a number from 0 to 255.",
                                field};
            // Any other check result gets the range message rather than the incomplete one.
            default:
                return TProblem{label(field) +
                                    ": each of the four groups must be a number from 0 to 255.",
                                field};
            }
        }
        // Every field in the list that is not a TIpEdit is a port QLineEdit, so this cast finds
        // one.
        const auto* port = qobject_cast<QLineEdit*>(field);
        if (CheckPortText(Text(port->text())) != TFieldCheck::Ok) {
            // For e_port the message reads "Port: the port must be a number from 0 to 65535."
            return TProblem{label(field) + ": the port must be a number from 0 to 65535.", field};
        }
    }
    // No field failed its check, so there is no problem to report.
    return std::nullopt;
}

void TSettingsPanel::FocusField(QWidget* field)
{
    // Each field's parent is the page AddField built it on. That page is made current first,
    // because a widget on a page that is not shown cannot take the focus.
    setCurrentWidget(field->parentWidget());
    // TIpEdit counts OtherFocusReason as an entry from within the window, so an address field
    // focused here takes its current text as what Escape returns to.
    field->setFocus(Qt::OtherFocusReason);
}

} // namespace qorvel
