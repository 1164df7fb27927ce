object Form1: TForm1
  Left = 200
  Top = 108
  Width = 544
  Height = 375
  Caption = 'Form1'
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  TextHeight = 13
  object Button1: TButton
    Left = 161
    Top = 290
    Width = 271
    Height = 25
    Caption = 'Press Me!'
    TabOrder = 0
    OnClick = Button1Click
  end
  object DBGrid1: TDBGrid
    Left = 159
    Top = 113
    Width = 320
    Height = 120
    DataSource = DataSource1
    TabOrder = 1
    TitleFont.Charset = DEFAULT_CHARSET
    TitleFont.Color = clWindowText
    TitleFont.Height = -11
    TitleFont.Name = 'MS Sans Serif'
    TitleFont.Style = []
  end
  object VrDbf1: TVrDbf
    Active = True
    DbfFields.Strings = (
      'title, C, 20, 0'
      'year, N, 4, 0'
      'premiere, D, 10, 0')
    DbfFileName = 'movie.DBF'
    HideDeletedRecs = False
    TableLanguage = tlOem
    ReadOnly = False
    CreateIndex = ciNotFound
    Exclusive = False
    Left = 62
    Top = 48
  end
  object DataSource1: TDataSource
    DataSet = VrDbf1
    Left = 62
    Top = 14
  end
end
