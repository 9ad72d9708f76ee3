#pragma once

#include "Messages.h"
#include "TDItem.h"

#include <QTabWidget>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace qorvel {

class TDigitKeyFilter;
class TIpEdit;

// PageControl1: the settings of the module selected in the device list, on the pages "Network"
// and "M2P", as the user edits them before pressing Settings.
class TSettingsPanel final : public QTabWidget
{
    Q_OBJECT

public:
    explicit TSettingsPanel(QWidget* parent = nullptr);

    // Shows a record: every field, the choices, the check boxes, the M2P page and choice.
    void ShowRecord(const TDItem& item);
    // Empties the address and port fields and leaves both groups without a choice; the rest
    // keeps what it showed.
    void Clear();
    // The address fields are editable for a static configuration only.
    void UpdateAddressFields();

    // The panel's texts and choices as the user left them; Mac is left empty.
    [[nodiscard]] SettingsSnapshot TakeValues() const;

    // The first field, in tab order, whose text a settings request cannot carry as meant.
    struct TProblem
    {
        QString Message;
        QWidget* Field = nullptr;
    };
    [[nodiscard]] std::optional<TProblem> CheckValues() const;

    // Brings the field's page to the front and puts the focus in it.
    void FocusField(QWidget* field);

    [[nodiscard]] QWidget* TabSheet1() const { return NetworkPage; }
    [[nodiscard]] QWidget* TabSheet2() const { return M2PPage; }

private:
    template <typename TField>
    TField* AddField(QWidget* page, const char* name, QRect geometry, const QString& label,
                     QPoint labelAt);
    TIpEdit* AddIp(QWidget* page, const char* name, QRect geometry, const QString& label,
                   QPoint labelAt);
    QLineEdit* AddPort(QWidget* page, const char* name, QRect geometry, const QString& label,
                       QPoint labelAt);
    QGroupBox* AddChoices(QWidget* page, const char* name, QRect geometry, const QString& caption,
                          const QString& first, const QString& second, QButtonGroup*& group,
                          QRadioButton*& secondButton);
    // Checks button 0 or 1 of a group, or neither.
    static void SetChoice(QButtonGroup* group, std::optional<int> button);
    void e_IpCMClick();

    QWidget* NetworkPage = nullptr;
    QWidget* M2PPage = nullptr;
    TDigitKeyFilter* PortFilter = nullptr;

    TIpEdit* e_LIp = nullptr;
    TIpEdit* e_subnet = nullptr;
    TIpEdit* e_gateway = nullptr;
    QLineEdit* e_port = nullptr;
    TIpEdit* e_Ip1 = nullptr;
    QLineEdit* e_Port1 = nullptr;
    QGroupBox* e_IpCM = nullptr;
    QButtonGroup* IpCMChoices = nullptr;
    QGroupBox* e_OM = nullptr;
    QButtonGroup* OMChoices = nullptr;
    QRadioButton* M2PChoice = nullptr;
    QCheckBox* e_Server = nullptr;
    QCheckBox* e_O2 = nullptr;
    QLineEdit* e_Ver = nullptr;
    TIpEdit* e_Ip2 = nullptr;
    QLineEdit* e_Port2 = nullptr;
    TIpEdit* e_Ip3 = nullptr;
    QLineEdit* e_Port3 = nullptr;
    TIpEdit* e_Ip4 = nullptr;
    QLineEdit* e_Port4 = nullptr;
};

} // namespace qorvel
