Sub Main()
    Dim x
    x = 1
    x = Frobnicate(x) + 1
End Sub
