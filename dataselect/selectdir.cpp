#include "dataselect/selectdir.h"

#include "common/dataroot.h"

#include <QFileDialog>

SelectDir::SelectDir(QWidget *parent)
    : QFrame(parent)
{
    setupUi(this);
    connect(Select, &QPushButton::clicked, this, [this] { dialog()->show(); });
}

QFileDialog *SelectDir::dialog()
{
    if (m_dialog)
        return m_dialog.get();
    m_dialog = std::make_unique<QFileDialog>(nullptr, QString(), dataRoot());
    m_dialog->setFileMode(QFileDialog::Directory);
    m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_dialog->setNameFilter(QStringLiteral("(*)"));
    // The field shows the new directory before anyone hears of it.
    connect(m_dialog.get(), &QFileDialog::fileSelected, this, &SelectDir::setDirName);
    connect(m_dialog.get(), &QFileDialog::fileSelected, this, &SelectDir::aDirSelected);
    return m_dialog.get();
}

SelectDir::~SelectDir() = default;

void SelectDir::setDirName(QString dir)
{
    SelectedDir->setText(dir);
}
