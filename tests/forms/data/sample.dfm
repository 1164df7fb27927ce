object Form1: TForm1
  Left = 200
  Top = -8
  Caption = 'It''s a '#39'test'#39' form'
  Font.Name = 'MS Sans Serif'
  Font.Style = [fsBold, fsItalic]
  Lines.Strings = (
    'first'
    'second line'#9'tab')
  Hint = 'joined ' +
    'across lines'
  Scale = 1.5
  Mask = $00FF
  Empty = []
  Visible = True
  object Panel1: TPanel
    Align = alClient
    object Button1: TButton
      Caption = 'Press Me!'
    end
  end
  object TDataSource
  end
end
