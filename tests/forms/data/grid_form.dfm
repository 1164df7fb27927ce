object GridForm: TGridForm
  Left = 200
  Top = 108
  Width = 544
  Height = 375
  Caption = 'Grid form'
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  TextHeight = 13
  object DBGrid1: TDBGrid
    Left = 159
    Top = 113
    Width = 320
    Height = 120
    DataSource = DataSource1
    TabOrder = 0
    TitleFont.Charset = DEFAULT_CHARSET
    TitleFont.Color = clWindowText
    TitleFont.Height = -11
    TitleFont.Name = 'MS Sans Serif'
    TitleFont.Style = [fsBold]
  end
  object Movies1: TMovieDataSet
    Active = True
    Left = 62
    Top = 48
  end
  object DataSource1: TDataSource
    DataSet = Movies1
    Left = 62
    Top = 14
  end
end
